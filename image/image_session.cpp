#include "image/image_session.h"

#include "image/envi_header.h"
#include "image/image_error.h"
#include "platform/paths.h"

namespace tavo {

namespace {

std::string upper_extension(const std::string& file_name) {
    std::string ext = file_name.substr(replace_extension(file_name, "").size());
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext.substr(0, 4);
}

}  // namespace

void load_image(State& s, Services& services, const std::string& file_name, PreviewMaxima& maxima) {
    if (s.flag_HSI_open) close_image(s);
    s.fl_x_file_merk = s.fl_x_file;
    s.fl_fwhm_merk = s.fl_fwhm;
    s.Name_x_merk = s.spec_lambda->FName;
    s.Header_x_merk = s.spec_lambda->Header;
    s.XCol_x_merk = s.spec_lambda->XColumn;
    s.YCol_x_merk = s.spec_lambda->YColumn;
    s.spec_image->FName = file_name;
    const std::string ext = upper_extension(file_name);

    s.flag_mapinfo = false;
    // The window exists from here on: the mode flags are kept for its closing.
    s.fl_invert_merk = s.fl_invert;
    s.fl_batch_merk = s.fl_batch;
    s.fl_read_file_merk = s.fl_read_file;
    s.flag_2D_window = true;
    try {
        if (s.flag_ENVI) EnviHeader(s, services).Read_Envi_Header(file_name);
        if (s.area_y2 >= s.HSI_height - 1 || s.area_x2 >= s.HSI_width - 1)
            s.area_x1 = s.area_x2 = s.area_y1 = s.area_y2 = 0;
        // The window's set-up clears the area and offers "invert image".
        s.area_x1 = s.area_x2 = s.area_y1 = s.area_y2 = 0;
        s.flag_area_avg = false;
        s.flag_image_mode = false;
        s.fl_invert = true;
        s.fl_batch = false;
        s.fl_read_file = false;
        if (ext == ".FIT") s.HSI_yscale = 1.0f;
        RawImage image(resolve_path(s.path_exe, file_name), layout_from_settings(s));
        import_RGB(s, image);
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
}

}  // namespace tavo
