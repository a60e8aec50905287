#include "model/forward.h"

#include "model/atmosphere.h"
#include "model/attenuation.h"
#include "model/iop.h"
#include "model/radiance.h"
#include "model/reflectance.h"

namespace tavo {

void ForwardModel::calc_spectrum() {
    State& s = s_;
    switch (s.spec_type) {
        case 0: Atmosphere{s}.calc_Ed(); break;
        case 1: Radiance{s}.calc_Lu(); break;
        case 2: Reflectance{s}.calc_Rrs(); break;
        case 3: Reflectance{s}.calc_R(); break;
        case 4: Radiance{s}.calc_R_surf(); break;
        case 5: InherentOptics{s}.calc_a(); break;
        case 6: Attenuation{s}.calc_K(); break;
        case 7: Radiance{s}.calc_R_bottom(); break;
        // Types 8 (the old irradiance model) and 9 (the test spectrum) are not
        // computed yet: the old irradiance model is added together with its fit.
        case 8:
        case 9:
        default: break;
    }
}

Attr_spec* ForwardModel::result_spectrum(int t) {
    State& s = s_;
    switch (t) {
        case 0: return s.spec_Ed.get();
        case 1: return s.spec_Lu.get();
        case 2: return s.spec_Rrs.get();
        case 3: return s.spec_R.get();
        case 4: return s.spec_R_surf.get();
        case 5: return s.spec_a.get();
        case 6: return s.spec_Kd.get();
        case 7: return s.spec_R_bottom.get();
        case 8: return s.spec_Ed.get();
        case 9: return s.spec_Stest.get();
        default: return nullptr;
    }
}

}  // namespace tavo
