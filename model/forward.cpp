/*
 * Selects the one model calculation that belongs to the spectrum type set in the mode, and hands
 * out the spectrum that a type refers to. Each model object is a temporary working on the shared
 * State, so results and changed settings stay in the State after it is gone.
 */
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
    // Unknown types have to leave before the conversion to SpectrumType, since the switch has no
    // default.
    if (!known_spectrum_type(s.mode.spec_type)) return;
    switch (spectrum_type(s.mode.spec_type)) {
        case SpectrumType::Ed: Atmosphere{s}.calc_Ed(); break;
        case SpectrumType::Lu: Radiance{s}.calc_Lu(); break;
        case SpectrumType::Rrs: Reflectance{s}.calc_Rrs(); break;
        case SpectrumType::R: Reflectance{s}.calc_R(); break;
        case SpectrumType::Rsurf: Radiance{s}.calc_R_surf(); break;
        case SpectrumType::a: InherentOptics{s}.calc_a(); break;
        case SpectrumType::Kd: Attenuation{s}.calc_K(); break;
        case SpectrumType::R_bottom: Radiance{s}.calc_R_bottom(); break;
        case SpectrumType::Ed_old: OldIrradianceModel{s}.calc_Ed_old(); break;
        case SpectrumType::test: OldIrradianceModel{s}.calc_Ed_test(); break;
    }
}

Attr_spec* ForwardModel::result_spectrum(int t) { return spectrum_of_type(s_, t); }

}  // namespace tavo
