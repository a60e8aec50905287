#include "model/forward.h"

#include "model/atmosphere.h"
#include "model/attenuation.h"
#include "model/iop.h"
#include "model/old_irradiance.h"
#include "model/radiance.h"
#include "model/reflectance.h"

namespace tavo {

void ForwardModel::calc_spectrum() {
    State& s = s_;
    switch (s.mode.spec_type) {
        case type_Ed: Atmosphere{s}.calc_Ed(); break;
        case type_Lu: Radiance{s}.calc_Lu(); break;
        case type_Rrs: Reflectance{s}.calc_Rrs(); break;
        case type_R: Reflectance{s}.calc_R(); break;
        case type_Rsurf: Radiance{s}.calc_R_surf(); break;
        case type_a: InherentOptics{s}.calc_a(); break;
        case type_Kd: Attenuation{s}.calc_K(); break;
        case type_R_bottom: Radiance{s}.calc_R_bottom(); break;
        case type_Ed_old: OldIrradianceModel{s}.calc_Ed_old(); break;
        case type_test: OldIrradianceModel{s}.calc_Ed_test(); break;
        default: break;
    }
}

Attr_spec* ForwardModel::result_spectrum(int t) { return spectrum_of_type(s_, t); }

}  // namespace tavo
