#pragma once
// The dialog "Reconstruction mode settings": per model parameter whether the
// fit report gives the relative error of its fitted value (the sv flag).

#include <array>

#include "core/numbers.h"
#include "core/state.h"
#include "ui/vcl/dialog.h"

namespace tavo {

// The working copy: the flags of parameter numbers 1..50 (entry 0 unused).
struct ReconstructionCopy {
    std::array<bool, max_parameters + 1> tsv{};
};

class TPopup_Reconstruct : public vcl::TableDialog<ReconstructionCopy> {
  public:
    // The 47 boxes captioned with the short names of the parameter table,
    // made (and reached with Tab) down each column of the layout in turn.
    TPopup_Reconstruct(const State& s, Services& services);

    // define_temp_parameters.
    void FormCreate(const State& s);
    // tsv from the sv flags (true exactly when sv is 1), the boxes from tsv,
    // then the boxes of the fifth column hidden.
    void define_temp_parameters(const State& s);
    // sv := 1 or 0 from tsv for all 50 parameters; nothing else.
    void set_temp_parameters(State& s) const;
};

}  // namespace tavo
