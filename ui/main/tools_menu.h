#pragma once
// The "&Tools" menu of the main window as a table: each row names its item,
// caption and handler, and whether it needs an open image. The menu shows
// when flag_2D is set; items that need an image are enabled only while one is
// open. The handlers ask for their input files and call the analysis tools
// of the image layer; what belongs to the image window (its repaint, the band
// exploration) and the bottom reflectance dialog are hooks the window sets.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/services.h"
#include "ui/vcl/controls.h"

namespace tavo {

struct ToolsMenu {
    State& s;
    Services& services;
    // "derive bottom reflectance": the dialog of the bottom reflectance
    // options. The item is hidden while no hook is set.
    std::function<void()> derive_bottom_reflectance = nullptr;
    // "explore bands": the band exploration of the image window. The item is
    // hidden while no hook is set.
    std::function<void()> explore_bands = nullptr;
    // The image window repainted after the points were painted into its preview.
    std::function<void()> repaint_image = [] {};
    // The busy cursor on (true) or off.
    std::function<void(bool)> busy_cursor = [](bool) {};
    // Progress of a long tool (lines done, lines); the window also handles
    // its input here, so that the Pause key reaches the tool.
    std::function<void(int64_t, int64_t)> progress = [](int64_t, int64_t) {};
};

// What an item needs before it can run.
enum class ToolNeeds {
    nothing,
    image,               // an open image (flag_HSI_open)
    image_without_ENVI,  // an open image unless the images have ENVI headers (flag_ENVI)
};

struct ToolsMenuRow {
    const char* name;
    const char* caption;
    void (*handler)(ToolsMenu&);
    ToolNeeds needs;
    // The hook the item calls, when it is one: the item shows only while it is set.
    std::function<void()> ToolsMenu::*hook = nullptr;
};

// The rows in menu order.
const std::vector<ToolsMenuRow>& tools_menu_table();

// "derive bottom reflectance": the hook.
void RbottomClick(ToolsMenu& m);
// "create LUT": the rainbow ramp into LUT_R, LUT_G, LUT_B, written to
// data/lut/test.lut below the program; the message names the file.
void LUT1Click(ToolsMenu& m);
// "BSQ > BIL": the BIL copy of the open image with its header; the message
// names the file. An image that is not BSQ is refused with a message.
void BSQBIL1Click(ToolsMenu& m);
// "regression": the correlation histograms of the open image's preview
// bands, written to correl_1.img in dir_svFit; the message names the file.
void regression1Click(ToolsMenu& m);
// "CalVal": a point file chosen in "Load data set" is read; then, with an
// image open, the points are painted and, for a result image, compared, and a
// message says how many lie in the image (or that it has no map info). A
// cancelled chooser paints and compares the points read before, silently.
void CalVal1Click(ToolsMenu& m);
// "Subtract HSI": the second image minus the first, chosen in "First image"
// and "Second image"; a cancelled chooser ends the tool.
void Subtract1Click(ToolsMenu& m);
// "average spectra": every file that mask_ldBatch selects (a snapshot taken
// first) averaged into its ".avg" file.
void averagespectra1Click(ToolsMenu& m);
// "heatmap" and "statistics": an x/y table chosen in the open dialog
// (CalVal_Header header lines, x in column 1, y in column 2); cancel ends
// the handler.
void heatmap1Click(ToolsMenu& m);
void statistics1Click(ToolsMenu& m);
// "explore bands": the hook.
void banddemo1Click(ToolsMenu& m);

// The items of the table under "&Tools", each running its handler on m
// (which must outlive them). The window adds Tools1 to its menu bar.
class ToolsMenuItems {
  public:
    explicit ToolsMenuItems(ToolsMenu& m);
    ToolsMenuItems(const ToolsMenuItems&) = delete;
    ToolsMenuItems& operator=(const ToolsMenuItems&) = delete;

    // Shows the menu when flag_2D is set, each hook item while its hook is
    // set, and enables the items as their needs are met.
    void update();
    // The item of the row named name; nullptr for none.
    vcl::MenuItem* item(const std::string& name);

    vcl::MenuItem Tools1{nullptr, "Tools1", "&Tools"};

  private:
    ToolsMenu& m_;
    std::vector<std::unique_ptr<vcl::MenuItem>> items_;
};

}  // namespace tavo
