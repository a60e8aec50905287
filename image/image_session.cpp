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
    s.image.fl_x_file_merk = s.data_format.fl_x_file;
    s.image.fl_fwhm_merk = s.data_format.fl_fwhm;
    s.image.Name_x_merk = s.spectra.spec_lambda->FName;
    s.image.Header_x_merk = s.spectra.spec_lambda->Header;
    s.image.XCol_x_merk = s.spectra.spec_lambda->XColumn;
    s.image.YCol_x_merk = s.spectra.spec_lambda->YColumn;
    s.run.fl_invert_merk = s.batch.fl_invert;
    s.run.fl_batch_merk = s.batch.fl_batch;
    s.run.fl_read_file_merk = s.batch.fl_read_file;
    s.image.HSI_yscale_merk = s.image_options.HSI_yscale;
    s.image.HSI_yscale_by_image = false;
    s.image.HSI_width_merk = s.image_options.HSI_width;
    s.image.HSI_height_merk = s.image_options.HSI_height;
    s.image.flag_picture = false;
}

// The window's set-up for a new image: no area, "invert image" offered.
void offer_invert_image(State& s) {
    s.image.area_x1 = s.image.area_x2 = s.image.area_y1 = s.image.area_y2 = 0;
    s.run.flag_area_avg = false;
    s.run.flag_image_mode = false;
    s.batch.fl_invert = true;
    s.batch.fl_batch = false;
    s.batch.fl_read_file = false;
}

// The wavelength grid and the input spectra of the settings as they are
// now (the image's header may have moved them onto its bands), and the fit
// ranges on that grid. A spectrum that cannot be read is kept in
// unread_input, so that Start is refused until it is read.
void reload_grid(State& s) {
    try {
        load_model_spectra(s);
        if (s.data_format.fl_fwhm && s.run.msg_input_error.empty()) resample_for_2D(s);
    } catch (const std::exception& e) {
        s.run.msg_input_error = e.what();
    }
    if (!s.run.msg_input_error.empty()) {
        s.run.unread_input = s.run.msg_input_error;
        return;
    }
    FitSetup{s}.set_fit_ranges();
    FitSetup{s}.all_fitpar_to_param();
}

}  // namespace

float image_yscale(const State& s, const std::string& file_name) {
    return is_result_image(file_name) ? 1.0f : s.image_options.HSI_yscale;
}

void open_picture(State& s, const std::string& file_name, int32_t width, int32_t height) {
    if (s.run.flag_HSI_open) close_image(s);
    remember_before_image(s);
    s.spectra.spec_image->FName = file_name;
    s.image.flag_picture = true;
    s.run.flag_mapinfo = false;
    s.run.flag_2D_window = true;
    offer_invert_image(s);
    s.image_options.HSI_width = width;
    s.image_options.HSI_height = height;
    s.image.cube_prv.assign_zero(width, height, 4);
    s.session.fl_fw = false;
    s.run.flag_HSI_open = true;
}

void load_image(State& s, Services& services, const std::string& file_name, PreviewMaxima& maxima,
                const LoadProgress& progress) {
    if (s.run.flag_HSI_open) close_image(s);
    remember_before_image(s);
    s.spectra.spec_image->FName = file_name;
    s.run.flag_mapinfo = false;
    s.run.flag_2D_window = true;
    try {
        if (s.image_options.flag_ENVI) EnviHeader(s, services).Read_Envi_Header(file_name);
        offer_invert_image(s);
        if (is_result_image(file_name)) {
            s.image_options.HSI_yscale = 1.0f;
            s.image.HSI_yscale_by_image = true;
        }
        RawImage image(resolve_path(s.session.path_exe, file_name), layout_from_settings(s));
        import_RGB(s, image, progress);
        create_RGB(s, maxima);
    } catch (...) {
        close_image(s);
        throw;
    }
    s.session.fl_fw = false;
    s.run.flag_HSI_open = true;
}

void reimport_preview(State& s, PreviewMaxima& maxima) {
    RawImage image(resolve_path(s.session.path_exe, s.spectra.spec_image->FName), layout_from_settings(s));
    import_RGB(s, image);
    create_RGB(s, maxima);
}

void close_image(State& s) {
    s.run.flag_HSI_open = false;
    s.session.HSI_name_last = s.spectra.spec_image->FName;
    s.image.prv_R.clear();
    s.image.prv_G.clear();
    s.image.prv_B.clear();
    s.image.fit_cube.clear();
    s.image.HSI_mask.clear();
    s.run.flag_2D_window = false;
    s.data_format.fl_x_file = s.image.fl_x_file_merk;
    s.data_format.fl_fwhm = s.image.fl_fwhm_merk;
    s.spectra.spec_lambda->FName = s.image.Name_x_merk;
    s.spectra.spec_lambda->Header = s.image.Header_x_merk;
    s.spectra.spec_lambda->XColumn = s.image.XCol_x_merk;
    s.spectra.spec_lambda->YColumn = s.image.YCol_x_merk;
    s.batch.fl_invert = s.run.fl_invert_merk;
    s.batch.fl_batch = s.run.fl_batch_merk;
    s.batch.fl_read_file = s.run.fl_read_file_merk;
    if (s.image.HSI_yscale_by_image) s.image_options.HSI_yscale = s.image.HSI_yscale_merk;
    s.image.HSI_yscale_by_image = false;
    // Spectra of a later single inversion no longer come from an image.
    s.run.flag_image_mode = false;
    s.run.flag_area_avg = false;
    if (s.image.flag_picture) {
        s.image_options.HSI_width = s.image.HSI_width_merk;
        s.image_options.HSI_height = s.image.HSI_height_merk;
        s.image.flag_picture = false;
        return;
    }
    reload_grid(s);
}

}  // namespace tavo
