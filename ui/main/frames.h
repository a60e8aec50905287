#pragma once
// The three frames of the main window as views of the engine's panels: the
// parameter frame TFrame_p, the batch frame TFrameBatch and the fit result
// frame TFrame_Res. Their controls pass a user's input to the panel, which
// runs the frame's rule; show() then shows the panel again without running
// any handler. The frames keep no state of their own beyond the controls.

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "run/run_engine.h"
#include "ui/vcl/controls.h"

namespace tavo {

class TFrame_p : public vcl::Panel {
  public:
    // The frame shows engine.parameters(); engine must outlive it (it may
    // be constructed later, the frame uses it only in its handlers).
    TFrame_p(vcl::Control* parent, std::string name, vcl::Bounds design, RunEngine& engine);

    // Captions of the fit boxes (short names) and their hints (descriptions).
    void FormCreate(const State& s);
    // Shows the panel: texts, boxes, enabled rows, height, gray panels.
    void show();
    // The window gives the frame at most limit pixels of height; the rows
    // below scroll into view with the frame's vertical scroll bar.
    void set_height_limit(int limit);
    // The frame receives the focus.
    void FrameEnter();

    // The fit box and the value edit of parameter number (nullptr without a row).
    vcl::CheckBox* fit_box(int number) const { return boxes_[static_cast<std::size_t>(number)]; }
    vcl::Edit* edit(int number) const { return edits_[static_cast<std::size_t>(number)]; }

    vcl::Label StaticText1, StaticText2;
    // Covers of the fit boxes in forward mode (left, right, private rows).
    vcl::Panel* PanelGray = nullptr;
    vcl::Panel* PanelGray2 = nullptr;
    vcl::Panel* PanelGrayPriv1 = nullptr;
    vcl::Panel* PanelGrayPriv2 = nullptr;
    // The main window's handler of the C_X box (Frame_r1CL_fitClick); it
    // runs the frame's rule itself.
    std::function<void()> OnCL_fitClick;
    // The frame's rule of the C_X box.
    void CL_fitClick();

  private:
    RunEngine& engine_;
    std::vector<std::unique_ptr<vcl::Control>> owned_;
    std::array<vcl::CheckBox*, max_parameters + 1> boxes_{};
    std::array<vcl::Edit*, max_parameters + 1> edits_{};
    int height_limit_ = std::numeric_limits<int>::max();
};

class TFrameBatch : public vcl::Panel {
  public:
    TFrameBatch(vcl::Control* parent, std::string name, vcl::Bounds design, RunEngine& engine);

    // The parameter lists: "none", parameters 1..39 and f_nw.
    void FormCreate(const State& s);
    void show();

    // Controls of loop k = 1..3 (index 0 unused).
    std::array<vcl::ComboBox*, 4> ComboPar{};
    std::array<vcl::Edit*, 4> Start{}, End{}, Steps{};
    std::array<vcl::CheckBox*, 4> Log{};
    vcl::CheckBox* CheckInvert = nullptr;
    vcl::CheckBox* CheckBatch = nullptr;
    vcl::CheckBox* CheckReadFile = nullptr;
    vcl::Panel* PanelGray = nullptr;
    // The main window's handlers of the run boxes: the frame's rule, then update_GUI.
    std::function<void()> OnCheckInvertClick, OnCheckBatchClick, OnCheckReadFileClick;

  private:
    RunEngine& engine_;
    std::vector<std::unique_ptr<vcl::Control>> owned_;
};

class TFrame_Res : public vcl::Panel {
  public:
    TFrame_Res(vcl::Control* parent, std::string name, vcl::Bounds design, RunEngine& engine);
    void show();

    vcl::Label Text_Iter, Text_Res;
    vcl::Edit Iterations, Residuum;

  private:
    RunEngine& engine_;
};

}  // namespace tavo
