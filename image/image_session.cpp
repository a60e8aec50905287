#include "image/image_session.h"

#include "fit/fit_ranges.h"
#include "image/envi_header.h"
#include "image/image_error.h"
#include "image/resample.h"
#include "model/analytic.h"
#include "platform/paths.h"

namespace tavo {

namespace {

std::string upper_extension(const std::string& file_name) {
    std::string ext = file_name.substr(replace_extension(file_name, "").size());
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext.substr(0, 4);
}

bool is_result_image(const std::string& file_name) { return upper_extension(file_name) == ".FIT"; }

// What closing the image puts back: the x-values file settings, the three
// mode flags and the y scale (a result image is read with scale 1).
void remember_before_image(State& s) {
    s.fl_x_file_merk = s.fl_x_file;
    s.fl_fwhm_merk = s.fl_fwhm;
    s.Name_x_merk = s.spec_lambda->FName;
    s.Header_x_merk = s.spec_lambda->Header;
    s.XCol_x_merk = s.spec_lambda->XColumn;
    s.YCol_x_merk = s.spec_lambda->YColumn;
    s.fl_invert_merk = s.fl_invert;
    s.fl_batch_merk = s.fl_batch;
    s.fl_read_file_merk = s.fl_read_file;
    s.HSI_yscale_merk = s.HSI_yscale;
    s.HSI_yscale_by_image = false;
    s.HSI_width_merk = s.HSI_width;
    s.HSI_height_merk = s.HSI_height;
    s.flag_picture = false;
}

// The window's set-up for a new image: no area, "invert image" offered.
void offer_invert_image(State& s) {
    s.area_x1 = s.area_x2 = s.area_y1 = s.area_y2 = 0;
    s.flag_area_avg = false;
    s.flag_image_mode = false;
    s.fl_invert = true;
    s.fl_batch = false;
    s.fl_read_file = false;
}

// The wavelength grid and the input spectra of the settings as they are
// now (the image's header may have moved them onto its bands), and the fit
// ranges on that grid. A spectrum that cannot be read is kept in
// unread_input, so that Start is refused until it is read.
void reload_grid(State& s) {
    try {
        load_model_spectra(s);
        if (s.fl_fwhm && s.msg_input_error.empty()) resample_for_2D(s);
    } catch (const std::exception& e) {
        s.msg_input_error = e.what();
    }
    if (!s.msg_input_error.empty()) {
        s.unread_input = s.msg_input_error;
        return;
    }
    FitSetup{s}.set_fit_ranges();
    FitSetup{s}.all_fitpar_to_param();
}

}  // namespace

float image_yscale(const State& s, const std::string& file_name) {
    return is_result_image(file_name) ? 1.0f : s.HSI_yscale;
}

void open_picture(State& s, const std::string& file_name, int32_t width, int32_t height) {
    if (s.flag_HSI_open) close_image(s);
    remember_before_image(s);
    s.spec_image->FName = file_name;
    s.flag_picture = true;
    s.flag_mapinfo = false;
    s.flag_2D_window = true;
    offer_invert_image(s);
    s.HSI_width = width;
    s.HSI_height = height;
    s.cube_prv.assign_zero(width, height, 4);
    s.fl_fw = false;
    s.flag_HSI_open = true;
}

void load_image(State& s, Services& services, const std::string& file_name, PreviewMaxima& maxima,
                const LoadProgress& progress) {
    if (s.flag_HSI_open) close_image(s);
    remember_before_image(s);
    s.spec_image->FName = file_name;
    s.flag_mapinfo = false;
    s.flag_2D_window = true;
    try {
        if (s.flag_ENVI) EnviHeader(s, services).Read_Envi_Header(file_name);
        offer_invert_image(s);
        if (is_result_image(file_name)) {
            s.HSI_yscale = 1.0f;
            s.HSI_yscale_by_image = true;
        }
        RawImage image(resolve_path(s.path_exe, file_name), layout_from_settings(s));
        import_RGB(s, image, progress);
        create_RGB(s, maxima);
    } catch (...) {
        close_image(s);
        throw;
    }
    s.fl_fw = false;
    s.flag_HSI_open = true;
}

void reimport_preview(State& s, PreviewMaxima& maxima) {
    RawImage image(resolve_path(s.path_exe, s.spec_image->FName), layout_from_settings(s));
    import_RGB(s, image);
    create_RGB(s, maxima);
}

void close_image(State& s) {
    s.flag_HSI_open = false;
    s.HSI_name_last = s.spec_image->FName;
    s.prv_R.clear();
    s.prv_G.clear();
    s.prv_B.clear();
    s.fit_cube.clear();
    s.HSI_mask.clear();
    s.flag_2D_window = false;
    s.fl_x_file = s.fl_x_file_merk;
    s.fl_fwhm = s.fl_fwhm_merk;
    s.spec_lambda->FName = s.Name_x_merk;
    s.spec_lambda->Header = s.Header_x_merk;
    s.spec_lambda->XColumn = s.XCol_x_merk;
    s.spec_lambda->YColumn = s.YCol_x_merk;
    s.fl_invert = s.fl_invert_merk;
    s.fl_batch = s.fl_batch_merk;
    s.fl_read_file = s.fl_read_file_merk;
    if (s.HSI_yscale_by_image) s.HSI_yscale = s.HSI_yscale_merk;
    s.HSI_yscale_by_image = false;
    // Spectra of a later single inversion no longer come from an image.
    s.flag_image_mode = false;
    s.flag_area_avg = false;
    if (s.flag_picture) {
        s.HSI_width = s.HSI_width_merk;
        s.HSI_height = s.HSI_height_merk;
        s.flag_picture = false;
        return;
    }
    reload_grid(s);
}

}  // namespace tavo
