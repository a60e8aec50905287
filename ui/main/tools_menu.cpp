/*
 * Runs the commands of the tools menu and keeps its items in step with the program's state. One
 * static table ties each item's name and caption to its click handler, to what it needs before it
 * is enabled and, for two rows, to a hook that the window supplies. ToolsMenuItems builds the
 * items from that table, and update() reads the state again to show, hide or enable them. The
 * handlers share the State behind ToolsMenu: they ask for files through its services, hand the
 * work to the image and run code, and report the result in a message.
 */
#include "ui/main/tools_menu.h"

#include "core/scope_guard.h"
#include "image/analysis_tools.h"
#include "image/calval.h"
#include "image/envi_header.h"
#include "image/raw_image.h"
#include "platform/paths.h"
#include "run/file_mask.h"

namespace tavo {

namespace {

const char* const table_filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*|";

// The busy cursor for the time of a tool, also when it fails.
auto busy(ToolsMenu& m) {
    m.busy_cursor(true);
    // The guard refers to m and switches the cursor back when it goes out of scope. Callers
    // therefore hold it in an inner block that ends before their message, so the user doesn't
    // answer a dialog under the busy cursor.
    return ScopeGuard([&m] { m.busy_cursor(false); });
}

// Folder in which a chooser opens: that of the file used last, with a relative name resolved
// against path_exe, or path_exe itself while no file has been named.
std::string initial_folder(const State& s, const std::string& file) {
    return file.empty() ? s.session.path_exe : directory_part(resolve_path(s.session.path_exe, file));
}

// Asks for an x/y table for the heat map or the statistics and reads it
// with CalVal_Header header lines, x from column 1 and y from column 2.
// False when the chooser was cancelled or the table cannot be opened.
bool choose_xy_table(ToolsMenu& m) {
    State& s = m.s;
    const std::string lines =
        std::to_string(s.tools.CalVal_Header) + (s.tools.CalVal_Header == 1 ? " header line" : " header lines");
    const std::optional<std::string> file = m.services.choose_open_file(
        "Load data set (x in column 1, y in column 2, " + lines + ")",
        initial_folder(s, s.image.CalVal_table->FName), table_filter);
    if (!file) return false;
    // The name, header count and columns must be in the table before the read, which gets no other
    // description of the file.
    CalVal_data& table = *s.image.CalVal_table;
    table.FName = *file;
    table.Header = s.tools.CalVal_Header;
    table.XColumn = 1;
    table.YColumn = 2;
    if (!read_heatmap_table(s, table)) {
        m.services.warning("The table " + *file + " cannot be opened.");
        return false;
    }
    return true;
}

}  // namespace

// The order of the rows matters: ToolsMenuItems makes one item per row and later pairs them by
// index. A row without a fifth entry has a null hook and is shown whatever the window supplies.
// The table is static, so the returned reference stays valid.
const std::vector<ToolsMenuRow>& tools_menu_table() {
    static const std::vector<ToolsMenuRow> rows{
        {"Rbottom", "derive bottom reflectance", RbottomClick, ToolNeeds::nothing, &ToolsMenu::derive_bottom_reflectance},
        {"LUT1", "create LUT", LUT1Click, ToolNeeds::nothing},
        {"BSQBIL1", "BSQ > BIL", BSQBIL1Click, ToolNeeds::image},
        {"regression1", "regression", regression1Click, ToolNeeds::image},
        {"CalVal1", "CalVal", CalVal1Click, ToolNeeds::nothing},
        {"Subtract1", "Subtract HSI", Subtract1Click, ToolNeeds::image_without_ENVI},
        {"averagespectra1", "average spectra", averagespectra1Click, ToolNeeds::nothing},
        {"heatmap1", "heatmap", heatmap1Click, ToolNeeds::nothing},
        {"statistics1", "statistics", statistics1Click, ToolNeeds::nothing},
        {"banddemo1", "explore bands", banddemo1Click, ToolNeeds::image, &ToolsMenu::explore_bands},
    };
    return rows;
}

void RbottomClick(ToolsMenu& m) {
    // With the hook unset the click does nothing; update() also hides the item in that case.
    if (m.derive_bottom_reflectance) m.derive_bottom_reflectance();
}

void LUT1Click(ToolsMenu& m) {
    make_palette(m.s.image);
    const std::string path = lut_file_path(m.s);
    write_LUT_file(m.s, path);
    m.services.message("The colour table was written to " + path);
}

void BSQBIL1Click(ToolsMenu& m) {
    const std::string input = resolve_path(m.s.session.path_exe, m.s.spectra.spec_image->FName);
    {
        const auto guard = busy(m);
        BSQtoBIL(m.s, m.services, m.s.spectra.spec_image->FName);
    }
    // The conversion returns no file name, so the message derives it again from the resolved
    // input; bil_copy_name must stay the rule by which the copy is named.
    const std::string output = bil_copy_name(input);
    m.services.message("The BIL copy was written to " + output + " with its header " +
                       replace_extension(output, ".hdr"));
}

void regression1Click(ToolsMenu& m) {
    const std::string path = correl_file_path(m.s);
    {
        const auto guard = busy(m);
        calc_correl_images(m.s, path);
    }
    m.services.message("The correlation histograms were written to " + path);
}

void CalVal1Click(ToolsMenu& m) {
    State& s = m.s;
    const std::optional<std::string> file =
        m.services.choose_open_file("Load data set", initial_folder(s, s.image.CalVal_points->FName), table_filter);
    if (file) {
        CalVal_data& points = *s.image.CalVal_points;
        // Kept so that a file that cannot be opened does not replace the name of the last one,
        // which also decides where the next chooser opens.
        const std::string previous = points.FName;
        points.FName = *file;
        points.Header = s.tools.CalVal_Header;
        // Three outcomes: no value means the file could not be opened, an empty list that every
        // row was read, and a filled list describes the rows left out. With 13 such rows the
        // warning shows ten and ends with "... and 3 more rows."
        if (const auto skipped = read_CalVal_points(s, points); !skipped) {
            points.FName = previous;
            m.services.warning("The point file " + *file + " cannot be opened.");
        } else if (!skipped->empty()) {
            // Every row that was not read is named; a long list is cut after the first ones.
            constexpr std::size_t shown = 10;
            std::string text = "Not every row of the point file was read (" + std::to_string(points.N) + " points read):";
            for (std::size_t i = 0; i < skipped->size() && i < shown; ++i) text += "\n" + (*skipped)[i];
            if (skipped->size() > shown)
                text += "\n... and " + std::to_string(skipped->size() - shown) + " more rows.";
            m.services.warning(text);
        }
    }
    // Points can be loaded without an image; placing and comparing them needs one.
    if (!s.run.flag_HSI_open) return;
    if (!file) {
        // Cancelled: the points read before are painted and compared again
        // and nothing is said; the user asked for nothing new.
        plot_CalVal_data(s);
        m.repaint_image();
        if (s.image.CalVal_points->N > 0) compare_CalVal_data(s);
        return;
    }
    if (!georeferenced(s)) {
        m.repaint_image();
        m.services.message("The image " + s.spectra.spec_image->FName +
                           " has no map info: the points cannot be placed on it.");
        return;
    }
    const int inside = plot_CalVal_data(s);
    m.repaint_image();
    std::string text =
        std::to_string(inside) + " of " + std::to_string(s.image.CalVal_points->N) + " points lie in the image.";
    // Without a comparison the message keeps only the count of points inside the image. The two
    // kinds of skipped points are mentioned only when there are some.
    if (const std::optional<CalValComparison> c = compare_CalVal_data(s)) {
        text += "\nComparison written to " + c->file + ": " + std::to_string(c->rows) + " points";
        if (c->outside > 0) text += "; " + std::to_string(c->outside) + " points outside the image skipped";
        if (c->unprocessed > 0)
            text += "; " + std::to_string(c->unprocessed) + " points on masked or not inverted pixels skipped";
    }
    m.services.message(text);
}

void Subtract1Click(ToolsMenu& m) {
    State& s = m.s;
    // The extension with its dot is what remains after the length of the name without it: for
    // "scene.bsq" the stem has 5 characters, which leaves ".bsq" and the filter "*.bsq".
    const std::string ext =
        s.spectra.spec_image->FName.substr(replace_extension(s.spectra.spec_image->FName, "").size());
    const std::string filter = "Previous image (*" + ext + ")|*" + ext +
                               "|Fit results (*.fit)|*.fit|"
                               "Grafik files (*.jpg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.bmp;*.ico;*.emf;*.wmf|"
                               "All files (*.*)|*.*";
    const std::optional<std::string> a =
        m.services.choose_open_file_named("First image", s.spectra.spec_image->FName, filter);
    if (!a) return;
    // The second chooser starts from the first choice. The order counts: the first image is
    // subtracted from the second. Cancelling either chooser ends the command before anything is
    // computed.
    const std::optional<std::string> b = m.services.choose_open_file_named("Second image", *a, filter);
    if (!b) return;
    DifferenceReport report;
    {
        const auto guard = busy(m);
        report = subtract_images(s, m.services, *a, *b, m.progress);
    }
    m.services.message("The difference of " + *b + " minus " + *a + " was written to " + report.file +
                       (report.stopped ? " (stopped: the pixels after the stop are 0)" : ""));
}

void averagespectra1Click(ToolsMenu& m) {
    State& s = m.s;
    const std::string mask = resolve_path(s.session.path_exe, s.directories.mask_ldBatch);
    const std::string folder = directory_part(mask);
    AverageReport report;
    {
        const auto guard = busy(m);
        // A snapshot of the inputs, taken before the first ".avg" is written.
        const std::vector<std::string> files = matching_files(folder.empty() ? "." : folder, file_name_part(mask));
        report = average_spectra(s, folder, files);
    }
    std::string text = std::to_string(report.written.size()) + " files averaged into \".avg\" files in " + folder;
    if (!report.skipped.empty())
        text += "; " + std::to_string(report.skipped.size()) + " \".avg\" files that the mask selects were skipped";
    m.services.message(text);
}

void heatmap1Click(ToolsMenu& m) {
    // A cancelled chooser or an unreadable table ends the command here; choose_xy_table has
    // already given any warning.
    if (!choose_xy_table(m)) return;
    const std::string path = make_heatmap(m.s);
    m.services.message("The heat map of " + std::to_string(m.s.image.CalVal_table->N) + " points was written to " +
                       path);
}

void statistics1Click(ToolsMenu& m) {
    if (!choose_xy_table(m)) return;
    const std::string path = write_depth_statistics(m.s, 5, 10, 5, 2);
    m.services.message("The depth statistics of " + std::to_string(m.s.image.CalVal_table->N) +
                       " points were written to " + path);
}

void banddemo1Click(ToolsMenu& m) {
    if (m.explore_bands) m.explore_bands();
}

ToolsMenuItems::ToolsMenuItems(ToolsMenu& m) : m_(m) {
    for (const ToolsMenuRow& row : tools_menu_table()) {
        auto item = std::make_unique<vcl::MenuItem>(&Tools1, row.name, row.caption);
        // The handler is copied, but m is held by reference, so the ToolsMenu must outlive these
        // items.
        item->OnClick = [&m, handler = row.handler] { handler(m); };
        items_.push_back(std::move(item));
    }
    // Has to follow the loop, because update() expects an item for every row of the table.
    update();
}

// Nothing here watches the state: call this again whenever flag_2D, flag_HSI_open, flag_ENVI or a
// hook changes, or the menu keeps showing the old situation.
void ToolsMenuItems::update() {
    Tools1.set_visible(m_.s.image_options.flag_2D);
    const std::vector<ToolsMenuRow>& rows = tools_menu_table();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ToolsMenuRow& row = rows[i];
        vcl::MenuItem& item = *items_[i];
        // The hook is a pointer to a member of ToolsMenu, looked up in m_ at each update. "LUT1"
        // has none and is visible; "Rbottom" appears once derive_bottom_reflectance is set.
        item.set_visible(row.hook == nullptr || static_cast<bool>(m_.*row.hook));
        bool enabled = true;
        if (row.needs == ToolNeeds::image) enabled = m_.s.run.flag_HSI_open;
        if (row.needs == ToolNeeds::image_without_ENVI)
            enabled = m_.s.run.flag_HSI_open || m_.s.image_options.flag_ENVI;
        item.set_enabled(enabled);
    }
}

// Finds an item by its table name, not its caption. The pointer still belongs to items_, and an
// unknown name gives null.
vcl::MenuItem* ToolsMenuItems::item(const std::string& name) {
    for (const auto& item : items_)
        if (item->name() == name) return item.get();
    return nullptr;
}

}  // namespace tavo
