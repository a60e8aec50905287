/*
 * Creates, releases and copies the records a State owns, finds records by number or type, and
 * keeps the captions and plot title of the spectra. One compile-time checked list of members
 * drives allocation, disposal and copying, so a new named spectrum has to be entered there. The
 * constructor allocates through allocate_spectra and the destructor releases through
 * dispose_spectra, while Attr_spec draws its memory from a shared slot pool unless the address
 * sanitizer is on. Captions depend on the sim flag of each record: clear_spectrum_captions resets
 * flags and texts, and set_spectrum_captions sets some flags by spectrum type and then writes
 * captions where the flag is set. The caption functions and copy_state dereference the named
 * spectra without a test, so these must be allocated by then.
 */
#include "core/state.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "platform/paths.h"
#include "platform/slot_pool.h"

namespace tavo {

// Sizes the cube to samples * lines * layers floats, all 0, and discards the former contents. A
// negative dimension or a product too large for the address range throws std::length_error before
// anything is changed. A dimension of 0 is allowed and gives an empty cube that still records the
// three sizes.
void cube_single::assign_zero(int32_t new_samples, int32_t new_lines, int32_t new_layers) {
    if (new_samples < 0 || new_lines < 0 || new_layers < 0)
        throw std::length_error("negative cube dimension");
    // The largest number of floats whose size in bytes still fits std::size_t; with a 32-bit
    // size_t this is 4294967295 / 4 = 1073741823.
    const auto limit = std::numeric_limits<std::size_t>::max() / sizeof(float);
    std::size_t count = static_cast<std::size_t>(new_samples);
    for (const int32_t d : {new_lines, new_layers}) {
        // Dividing the limit tests the product before it is formed, since the multiplication
        // itself could wrap round unnoticed. With the 32-bit limit, 40000 samples and 40000 lines
        // compare 40000 with 1073741823 / 40000 = 26843 and throw. The test for 0 avoids a
        // division by zero; once count is 0 it stays 0 and passes.
        if (d != 0 && count > limit / static_cast<std::size_t>(d))
            throw std::length_error("cube too large");
        count *= static_cast<std::size_t>(d);
    }
    values.assign(count, 0.0f);
    // The dimensions change only after the allocation has succeeded, so an exception from assign
    // leaves the old ones in place.
    samples = new_samples;
    lines = new_lines;
    layers = new_layers;
}

namespace {

// Every named spectrum record, for creation, destruction and copies in one place.
constexpr SpecPtr NamedSpectra::*named_spectrum_members[] = {
    &NamedSpectra::spec_lambda,   &NamedSpectra::spec_FWHM,   &NamedSpectra::spec_offset,
    &NamedSpectra::spec_scale,    &NamedSpectra::spec_noise,  &NamedSpectra::spec_E0,
    &NamedSpectra::spec_a_O2,     &NamedSpectra::spec_a_O3,   &NamedSpectra::spec_a_wv,
    &NamedSpectra::spec_aW,       &NamedSpectra::spec_daW_dT, &NamedSpectra::spec_aD,
    &NamedSpectra::spec_aY,       &NamedSpectra::spec_bX,     &NamedSpectra::spec_R_nw,
    &NamedSpectra::spec_meas,     &NamedSpectra::spec_R,      &NamedSpectra::spec_Ed,
    &NamedSpectra::spec_Ls,       &NamedSpectra::spec_Kd,     &NamedSpectra::spec_weight,
    &NamedSpectra::spec_image,    &NamedSpectra::spec_x_read, &NamedSpectra::spec_bbW,
    &NamedSpectra::spec_b_Mie,    &NamedSpectra::spec_bb_Mie, &NamedSpectra::spec_T_O2,
    &NamedSpectra::spec_T_O3,     &NamedSpectra::spec_T_wv,   &NamedSpectra::spec_tau_a,
    &NamedSpectra::spec_T_r,      &NamedSpectra::spec_T_as,   &NamedSpectra::spec_T_aa,
    &NamedSpectra::spec_Ed0,      &NamedSpectra::spec_Edd,    &NamedSpectra::spec_Eds,
    &NamedSpectra::spec_Edsr,     &NamedSpectra::spec_Edsa,   &NamedSpectra::spec_r_d,
    &NamedSpectra::spec_Lu,       &NamedSpectra::spec_Lr,     &NamedSpectra::spec_Lf,
    &NamedSpectra::spec_Kdd,      &NamedSpectra::spec_Kds,    &NamedSpectra::spec_KuW_E,
    &NamedSpectra::spec_KuB_E,    &NamedSpectra::spec_KuW_L,  &NamedSpectra::spec_KuB_L,
    &NamedSpectra::spec_z_pEd,    &NamedSpectra::spec_Rrs,    &NamedSpectra::spec_R_surf,
    &NamedSpectra::spec_Rrs_fluo, &NamedSpectra::spec_f,      &NamedSpectra::spec_f_rs,
    &NamedSpectra::spec_R_bottom, &NamedSpectra::spec_a,      &NamedSpectra::spec_b,
    &NamedSpectra::spec_bb,       &NamedSpectra::spec_a_calc, &NamedSpectra::spec_aPh_calc,
    &NamedSpectra::spec_bb_calc,  &NamedSpectra::spec_b_calc, &NamedSpectra::spec_omega_b,
    &NamedSpectra::spec_Stest,    &NamedSpectra::spec_tM,     &NamedSpectra::spec_T_old,
    &NamedSpectra::spec_tA,       &NamedSpectra::spec_tR,     &NamedSpectra::spec_tC,
    &NamedSpectra::spec_u_c,      &NamedSpectra::spec_u_t,    &NamedSpectra::spec_u_p,
    &NamedSpectra::spec_u_n,      &NamedSpectra::aph_A_spec,  &NamedSpectra::aph_B_spec,
    &NamedSpectra::spec_CMF_L,    &NamedSpectra::spec_CMF_M,  &NamedSpectra::spec_CMF_S};

// The list holds every spectrum record of NamedSpectra once: a record left
// out would stay null, one listed twice would be copied twice and another
// left out. NamedSpectra holds nothing but the records and the two arrays.
constexpr bool each_listed_once() {
    // Compares each pair of entries once, k starting after i so that no entry meets itself. It
    // runs only in the compiler, so its quadratic cost does not reach the program.
    for (std::size_t i = 0; i < std::size(named_spectrum_members); ++i)
        for (std::size_t k = i + 1; k < std::size(named_spectrum_members); ++k)
            if (named_spectrum_members[i] == named_spectrum_members[k]) return false;
    return true;
}
static_assert(each_listed_once(), "a named spectrum is listed twice");
// Counts by size: the struct must be as large as one SpecPtr per listed member plus the elements
// of the two arrays. As no member is listed twice, equal sizes mean that none is left out. A
// SpecPtr added to the struct but not to the list makes the left side one pointer larger and stops
// the build, as does a field of another kind that enlarges the struct.
static_assert(sizeof(NamedSpectra) ==
                  sizeof(SpecPtr) * (std::size(named_spectrum_members) + std::tuple_size_v<decltype(NamedSpectra::spec_aP)> +
                                     std::tuple_size_v<decltype(NamedSpectra::spec_albedo)>),
              "a spectrum record of NamedSpectra is missing from named_spectrum_members");

// Hands f the owning pointer itself, by reference, so that f can fill or reset it. The elements of
// spec_aP and spec_albedo follow the listed members, as the list cannot name single array
// elements.
template <typename F>
void for_each_named_spectrum(NamedSpectra& n, F&& f) {
    for (SpecPtr NamedSpectra::* member : named_spectrum_members) f(n.*member);
    for (SpecPtr& p : n.spec_aP) f(p);
    for (SpecPtr& p : n.spec_albedo) f(p);
}

}  // namespace

// Finds the record of a parameter number, or nullptr for a number without one, which callers have
// to test. The pointer leads into this object and is valid only as long as it lives; nothing is
// copied, so writing through it changes the parameter.
Fitparameters* ParameterRecords::by_number(int number) {
    // The numbers p_C0 to p_C5 are consecutive, so the distance from the first is the array index:
    // p_C0 + 2 gives C[2]. The same holds for fA below. Renumbering these constants must keep both
    // runs unbroken and in order.
    if (number >= p_C0 && number <= p_C5) return &C[number - p_C0];
    if (number >= p_fA0 && number <= p_fA5) return &fA[number - p_fA0];
    switch (number) {
        case p_C_X: return &C_X;
        case p_C_Mie: return &C_Mie;
        case p_C_Y: return &C_Y;
        case p_S: return &S;
        case p_n: return &n;
        case p_T_W: return &T_W;
        case p_Q: return &Q;
        case p_fluo: return &fluo;
        case p_rho_L: return &rho_L;
        case p_rho_dd: return &rho_dd;
        case p_rho_ds: return &rho_ds;
        case p_beta: return &beta;
        case p_alpha: return &alpha;
        case p_f_dd: return &f_dd;
        case p_f_ds: return &f_ds;
        case p_H_oz: return &H_oz;
        case p_WV: return &WV;
        case p_f: return &f;
        case p_z: return &z;
        case p_zB: return &zB;
        case p_sun: return &sun;
        case p_view: return &view;
        case p_dphi: return &dphi;
        case p_C_D: return &C_D;
        case p_g_dd: return &g_dd;
        case p_g_dsr: return &g_dsr;
        case p_g_dsa: return &g_dsa;
        case p_delta_r: return &delta_r;
        case p_alpha_d: return &alpha_d;
        case p_beta_d: return &beta_d;
        case p_gamma_d: return &gamma_d;
        case p_delta_d: return &delta_d;
        case p_dummy: return &dummy;
        case p_test: return &test;
        case p_alpha_r: return &alpha_r;
        case p_beta_r: return &beta_r;
        case p_gamma_r: return &gamma_r;
        case p_f_nw: return &f_nw;
        default: return nullptr;
    }
}

const Fitparameters* ParameterRecords::by_number(int number) const {
    // Shares the one table of the other overload. Casting const away does no harm here because
    // that overload only takes addresses and writes nothing, and the result is const again.
    return const_cast<ParameterRecords*>(this)->by_number(number);
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer watches the heap's allocations only.
void* Attr_spec::operator new(std::size_t size) { return ::operator new(size); }
void Attr_spec::operator delete(void* p, std::size_t size) noexcept { ::operator delete(p, size); }
#else
namespace {
// Never destroyed: a State that outlives the statics at exit still gives its
// spectra back.
SlotPool& spectrum_pool() {
    // Built at the first allocation of a spectrum; C++ guarantees that a function-local static is
    // initialised once even when several threads arrive together. Size and alignment are those of
    // Attr_spec itself, which is why requests of another size must not come here.
    static SlotPool* const pool = new SlotPool(sizeof(Attr_spec), alignof(Attr_spec));
    return *pool;
}
}  // namespace

void* Attr_spec::operator new(std::size_t size) {
    // A class derived from Attr_spec inherits this operator and may ask for a larger block, which
    // a slot could not hold; such a request goes to the global heap.
    if (size != sizeof(Attr_spec)) return ::operator new(size);
    return spectrum_pool().take();
}

void Attr_spec::operator delete(void* p, std::size_t size) noexcept {
    if (p == nullptr) return;
    // Must decide by the same size test as operator new: otherwise a heap block would be given to
    // the pool, or a pool slot to the heap.
    if (size != sizeof(Attr_spec)) return ::operator delete(p, size);
    spectrum_pool().give_back(p);
}
#endif

State::State(StateExtent extent) { allocate_spectra(extent); }

State::~State() { dispose_spectra(); }

// Gives the State its records according to extent. All named spectra are created in every case;
// what varies is the number of curves and whether the two CalVal records exist.
void State::allocate_spectra(StateExtent extent) {
    for_each_named_spectrum(spectra, [](SpecPtr& p) { p = std::make_unique<Attr_spec>(); });
    const int slots = extent == StateExtent::full ? max_curves : 2;
    // Curves are counted from 1, so curves[0] stays null. With an extent other than full only
    // curves 1 and 2 exist, and code that walks up to max_curves has to test each pointer.
    for (int i = 1; i <= slots; ++i) curves[i] = std::make_unique<Attr_spec>();
    // For pixel_fits CalVal_points and CalVal_table stay null, so code that may run on such a
    // State must not dereference them untested.
    if (extent == StateExtent::pixel_fits) return;
    image.CalVal_points = std::make_unique<CalVal_data>();
    image.CalVal_table = std::make_unique<CalVal_data>();
}

// Releases the records and empties the image buffers. Calling it again does no harm, since
// resetting a null pointer and clearing an empty container do nothing. Afterwards the spectra are
// null, and functions that dereference them need allocate_spectra first.
void State::dispose_spectra() {
    for_each_named_spectrum(spectra, [](SpecPtr& p) { p.reset(); });
    for (SpecPtr& p : curves) p.reset();
    image.CalVal_points.reset();
    image.CalVal_table.reset();
    image.cube_prv.clear();
    image.fit_cube.clear();
    image.HSI_mask.clear();
    image.prv_R.clear();
    image.prv_G.clear();
    image.prv_B.clear();
}

// Copies the contents of from into the records that to already owns, so the two States share no
// spectrum and pointers to the spectra of to stay valid. Both must have their named spectra
// allocated. The curves may differ in number, so a State with full extent can be copied to one
// with fewer.
void copy_state(const State& from, State& to) {
    // The cast restricts the assignment to the Settings base of State; the other parts are copied
    // one by one below, because the owning pointers cannot be assigned from a const source.
    static_cast<Settings&>(to) = from;
    to.session = from.session;
    to.params = from.params;
    to.run = from.run;
    to.model = from.model;
    // This also copies model_function, which is why it is set to null after this assignment and
    // not before. The function has to be bound to the new State before it is used there.
    to.fit = from.fit;
    // Both sides are dereferenced, so the spectrum is copied and not the pointer. The loop goes
    // over the list directly because for_each_named_spectrum visits one State only and here two
    // are walked in step.
    for (SpecPtr NamedSpectra::* member : named_spectrum_members) *(to.spectra.*member) = *(from.spectra.*member);
    for (std::size_t i = 0; i < from.spectra.spec_aP.size(); ++i) *to.spectra.spec_aP[i] = *from.spectra.spec_aP[i];
    for (std::size_t i = 0; i < from.spectra.spec_albedo.size(); ++i)
        *to.spectra.spec_albedo[i] = *from.spectra.spec_albedo[i];
    // A curve missing on either side is skipped: it is not created in to, and a curve that only to
    // has keeps its old contents.
    for (int i = 1; i <= max_curves; ++i)
        if (from.curves[i] && to.curves[i]) *to.curves[i] = *from.curves[i];
    to.par = from.par;
    // The image state without its cubes, previews, file and points.
    static_cast<ImageShared&>(to.image) = from.image;
    // The per-channel model binds the State it evaluates.
    to.fit.model_function = nullptr;
}

// Brings the listed spectra back to the state without caption and with sim off. Run before flags
// are set for a new calculation, it prevents captions of the previous one from staying, because
// set_spectrum_captions never empties a text. Spectra outside the list, such as spec_meas, are
// left alone, and spec_Kd has a rule of its own at the end.
void clear_spectrum_captions(State& s) {
    for (Attr_spec* p : {s.spectra.spec_bbW.get(),      s.spectra.spec_bX.get(),      s.spectra.spec_b_Mie.get(),
                         s.spectra.spec_bb_Mie.get(),   s.spectra.spec_aY.get(),      s.spectra.spec_T_O2.get(),
                         s.spectra.spec_T_O3.get(),     s.spectra.spec_T_wv.get(),    s.spectra.spec_tau_a.get(),
                         s.spectra.spec_T_r.get(),      s.spectra.spec_T_as.get(),    s.spectra.spec_T_aa.get(),
                         s.spectra.spec_Ed0.get(),      s.spectra.spec_Ed.get(),      s.spectra.spec_Edd.get(),
                         s.spectra.spec_Eds.get(),      s.spectra.spec_Edsr.get(),    s.spectra.spec_Edsa.get(),
                         s.spectra.spec_r_d.get(),      s.spectra.spec_Lu.get(),      s.spectra.spec_Lr.get(),
                         s.spectra.spec_Ls.get(),       s.spectra.spec_Lf.get(),      s.spectra.spec_Kdd.get(),
                         s.spectra.spec_Kds.get(),      s.spectra.spec_KuW_E.get(),   s.spectra.spec_KuB_E.get(),
                         s.spectra.spec_KuW_L.get(),    s.spectra.spec_KuB_L.get(),   s.spectra.spec_z_pEd.get(),
                         s.spectra.spec_R.get(),        s.spectra.spec_Rrs.get(),     s.spectra.spec_R_surf.get(),
                         s.spectra.spec_Rrs_fluo.get(), s.spectra.spec_f.get(),       s.spectra.spec_f_rs.get(),
                         s.spectra.spec_R_bottom.get(), s.spectra.spec_a.get(),       s.spectra.spec_b.get(),
                         s.spectra.spec_bb.get(),       s.spectra.spec_a_calc.get(),  s.spectra.spec_aPh_calc.get(),
                         s.spectra.spec_b_calc.get(),   s.spectra.spec_bb_calc.get(), s.spectra.spec_omega_b.get()}) {
        p->ParText.clear();
        p->sim = false;
    }
    // A measured attenuation spectrum keeps its caption; a computed one loses it.
    if (s.spectra.spec_Kd->sim) s.spectra.spec_Kd->ParText.clear();
    // Has to follow the test above, which still needs the old flag: cleared earlier, the caption
    // of a computed spectrum would be kept as if it were measured.
    s.spectra.spec_Kd->sim = false;
}

// Works in two steps: the switch adjusts the sim flags that depend on the spectrum type and the
// options, then the table at the end gives a caption to each of its spectra whose flag is on.
// Flags not touched here, such as that of spec_Rrs, count as the caller left them.
void set_spectrum_captions(State& s) {
    const bool below = !s.mode.fl_above;
    // A stored number of 10 or more names no type. The switch is then skipped, but the captions
    // are still written according to the flags as they stand.
    if (known_spectrum_type(s.mode.spec_type)) switch (spectrum_type(s.mode.spec_type)) {
        case SpectrumType::Ed:
            // These four are flagged only when fl_above is off and fl_use_Ed is off as well; the
            // group after them depends on fl_use_Ed alone.
            for (Attr_spec* p : {s.spectra.spec_a_calc.get(), s.spectra.spec_bb_calc.get(), s.spectra.spec_Kdd.get(),
                                 s.spectra.spec_Kds.get()})
                p->sim = below && !s.fit_tuning.fl_use_Ed;
            for (Attr_spec* p : {s.spectra.spec_r_d.get(), s.spectra.spec_Edd.get(), s.spectra.spec_Edsr.get(),
                                 s.spectra.spec_Edsa.get(), s.spectra.spec_Eds.get()})
                p->sim = !s.fit_tuning.fl_use_Ed;
            break;
        case SpectrumType::Lu:
            s.spectra.spec_a_calc->sim = below && !s.fit_tuning.fl_use_Ed;
            s.spectra.spec_bb_calc->sim = true;
            s.spectra.spec_Kd->sim = s.model_options.fl_fluo;
            for (Attr_spec* p : {s.spectra.spec_Kdd.get(), s.spectra.spec_Kds.get(), s.spectra.spec_r_d.get(),
                                 s.spectra.spec_Edd.get(), s.spectra.spec_Edsr.get(), s.spectra.spec_Edsa.get(),
                                 s.spectra.spec_Eds.get()})
                p->sim = s.fit_tuning.fl_use_Ed;
            // The quantities of the fluorescence calculation: without fl_fluo their flags go off,
            // and a text they already hold is not replaced.
            for (Attr_spec* p : {s.spectra.spec_KuW_L.get(), s.spectra.spec_Ed0.get(), s.spectra.spec_Rrs_fluo.get(),
                                 s.spectra.spec_Lf.get()})
                p->sim = s.model_options.fl_fluo;
            // Light reflected at the water surface is flagged only when fl_above is set.
            s.spectra.spec_Lr->sim = s.mode.fl_above;
            s.spectra.spec_omega_b->sim = true;
            break;
        case SpectrumType::Rrs:
        case SpectrumType::R:
            // Turning the flag off keeps the table below from writing a caption for spec_b; the
            // types that share the last case do the same.
            s.spectra.spec_b->sim = false;
            for (Attr_spec* p : {s.spectra.spec_KuW_L.get(), s.spectra.spec_Ed0.get(), s.spectra.spec_Rrs_fluo.get(),
                                 s.spectra.spec_Lf.get()})
                p->sim = s.model_options.fl_fluo;
            break;
        case SpectrumType::Rsurf:
        case SpectrumType::a:
        case SpectrumType::Kd:
        case SpectrumType::R_bottom:
        case SpectrumType::Ed_old:
        case SpectrumType::test: s.spectra.spec_b->sim = false; break;
    }

    // Only the row of type a has water_optional set. With fl_aW off, a stored type 5 (a) gives the
    // caption for the constituents alone, while type 2 (Rrs) keeps the general one. A number that
    // names no type also gets the general one, since spectrum_type_is returns false for it.
    const std::string absorption_caption =
        (!s.model_options.fl_aW && spectrum_type_is(s.mode.spec_type, &SpectrumTypeRow::water_optional))
                                               ? "Absorption of water constituents (m^-1)"
                                               : "Absorption coefficient (m^-1)";
    const std::string bottom_caption = s.model_options.fl_bottom_BRDF ? "Bottom remote sensing reflectance (1/sr)"
                                                        : "Bottom albedo";
    // Pairs of a spectrum and its caption; the pointers are borrowed from s and the table lives
    // only for this call. The order of the rows does not matter as long as no spectrum appears
    // twice, in which case the later row would win.
    const std::pair<Attr_spec*, std::string> captions[] = {
        {s.spectra.spec_T_r.get(), "Transmittance of the atmosphere after Rayleigh scattering"},
        {s.spectra.spec_tau_a.get(), "Aerosol optical thickness"},
        {s.spectra.spec_T_as.get(), "Transmittance of the atmosphere after aerosol scattering"},
        {s.spectra.spec_T_aa.get(), "Transmittance of the atmosphere after aerosol absorption"},
        {s.spectra.spec_T_O2.get(), "Transmittance of the atmosphere after oxygen absorption"},
        {s.spectra.spec_T_O3.get(), "Transmittance of the atmosphere after ozone absorption"},
        {s.spectra.spec_T_wv.get(), "Transmittance of the atmosphere after water vapor absorption"},
        {s.spectra.spec_Edd.get(), "Downwelling direct irradiance (mW m^-2 nm^-1)"},
        {s.spectra.spec_Edsr.get(), "Downwelling irradiance due to Rayleigh scattering (mW m^-2 nm^-1)"},
        {s.spectra.spec_Edsa.get(), "Downwelling irradiance due to aerosol scattering (mW m^-2 nm^-1)"},
        {s.spectra.spec_Eds.get(), "Downwelling diffuse irradiance (mW m^-2 nm^-1)"},
        {s.spectra.spec_r_d.get(), "Ratio of direct to diffuse downwelling irradiance"},
        {s.spectra.spec_a_calc.get(), "Absorption of water + constituents (1/m)"},
        {s.spectra.spec_bb_calc.get(), "Backscattering of water + constituents (1/m)"},
        {s.spectra.spec_a.get(), absorption_caption},
        {s.spectra.spec_bb.get(), "Backscattering coefficient (m^-1)"},
        {s.spectra.spec_b.get(), "Scattering coefficient (m^-1)"},
        {s.spectra.spec_omega_b.get(), "omega_b"},
        {s.spectra.spec_f.get(), "f factor"},
        {s.spectra.spec_Ed0.get(), "Downwelling irradiance just beneath water surface (mW m^-2 nm^-1)"},
        {s.spectra.spec_Lf.get(), "Chl-a fluorescence component of upwelling radiance (mW m^-2 nm^-1 sr^-1)"},
        {s.spectra.spec_Rrs_fluo.get(), "Chl-a fluorescence component of remote sensing reflectance (1/sr)"},
        {s.spectra.spec_R.get(), "Irradiance reflectance"},
        {s.spectra.spec_Rrs.get(), "Remote sensing reflectance (sr^-1)"},
        {s.spectra.spec_Lu.get(), "Upwelling radiance (mW m^-2 nm^-1 sr^-1)"},
        {s.spectra.spec_Ls.get(), "Sky radiance (mW m^-2 nm^-1 sr^-1)"},
        {s.spectra.spec_Lr.get(), "Radiance reflected at the water surface (mW m^-2 nm^-1 sr^-1)"},
        {s.spectra.spec_R_surf.get(), "Surface reflectance (1/sr)"},
        {s.spectra.spec_R_bottom.get(), bottom_caption},
        {s.spectra.spec_Kd.get(), "Diffuse attenuation coefficient (1/m)"},
        {s.spectra.spec_Kdd.get(), "Attenuation coefficient of direct irradiance (1/m)"},
        {s.spectra.spec_Kds.get(), "Attenuation coefficient of diffuse irradiance (1/m)"},
        {s.spectra.spec_KuW_E.get(), "Diffuse attenuation of upwelling irradiance backscattered in water (1/m)"},
        {s.spectra.spec_KuB_E.get(), "Diffuse attenuation of upwelling irradiance reflected from the bottom (1/m)"},
        {s.spectra.spec_KuW_L.get(), "Attenuation of upwelling radiance backscattered in water (1/m)"},
        {s.spectra.spec_KuB_L.get(), "Attenuation of upwelling radiance reflected from the bottom (1/m)"},
        {s.spectra.spec_z_pEd.get(), "Penetration depth (m)"},
    };
    // A spectrum with sim off keeps its ParText, so the caption line that read_spectrum_file took
    // from a file is not overwritten.
    for (const auto& [spec, caption] : captions)
        if (spec->sim) spec->ParText = caption;
}

// Takes the title from the file name of the image spectrum while the 2D window is active, else
// from that of the spectrum belonging to the current type. As legend_file_name returns an empty
// text when file names are hidden, the title is then emptied rather than kept.
void set_plot_title_by_type(State& s) {
    if (s.run.flag_2D_window) {
        s.session.plot_title = legend_file_name(s, s.spectra.spec_image->FName);
        return;
    }
    const Attr_spec* measured = spectrum_of_type(s, s.mode.spec_type);
    if (measured == nullptr) return;  // no spectrum type: the title stays as it is
    s.session.plot_title = legend_file_name(s, measured->FName);
}

// Gives the spectrum in which a type's values are held, or nullptr for a number outside 0 to 9.
// The State keeps ownership, so the pointer must not be deleted or used after dispose_spectra. Two
// types may share a record: 0 (Ed) and 8 (Ed_old) both lead to spec_Ed.
Attr_spec* spectrum_of_type(State& s, int t) {
    // Indexed by spectrum type.
    static constexpr std::array<SpecPtr NamedSpectra::*, spectrum_type_count> by_type{
        &NamedSpectra::spec_Ed,        // type_Ed
        &NamedSpectra::spec_Lu,        // type_Lu
        &NamedSpectra::spec_Rrs,       // type_Rrs
        &NamedSpectra::spec_R,         // type_R
        &NamedSpectra::spec_R_surf,    // type_Rsurf
        &NamedSpectra::spec_a,         // type_a
        &NamedSpectra::spec_Kd,        // type_Kd
        &NamedSpectra::spec_R_bottom,  // type_R_bottom
        &NamedSpectra::spec_Ed,        // type_Ed_old
        &NamedSpectra::spec_Stest,     // type_test
    };
    // The array takes its length from spectrum_type_count, so a type added without an entry here
    // would leave a null member pointer at the end, which this check reports while compiling. It
    // does not check the order; the entries have to follow SpectrumType by hand.
    static_assert(std::find(by_type.begin(), by_type.end(), nullptr) == by_type.end(), "a type without its spectrum");
    // t is a signed int, so both ends are tested before it is used as an index; a negative value
    // cast to size_t would become a huge one.
    if (t < 0 || t >= spectrum_type_count) return nullptr;
    return (s.spectra.*by_type[static_cast<std::size_t>(t)]).get();
}

// The two display settings have a fixed rank: with fl_ShowFilename off the result is empty
// whatever fl_path says, and fl_path then chooses between the name as stored and the part that
// file_name_part returns.
std::string legend_file_name(const State& s, const std::string& name) {
    if (!s.display.fl_ShowFilename) return {};
    if (s.display.fl_path) return name;
    return file_name_part(name);
}

}  // namespace tavo
