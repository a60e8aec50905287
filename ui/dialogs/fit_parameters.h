#pragma once
// The dialog "Fit parameters": start value, bounds and fit flag of 47 of the
// 50 model parameters on eight tabs (the last always hidden). It works on a
// copy of all parameter records; OK writes the 47 rows' records back whole.

#include <memory>

#include "core/state.h"
#include "ui/vcl/dialog.h"

namespace tavo {

class TPopup_Fitparameters : public vcl::TableDialog<ParameterRecords> {
  public:
    // The dialog on the parameter records of s, its fit check boxes captioned
    // with the short names of the parameter table; filled by FormCreate.
    TPopup_Fitparameters(const State& s, Services& services);

    // Working copies from the records, check boxes, then update_parameterlist;
    // opens on the "Surface" tab.
    void FormCreate(const State& s);
    // Fills the working copies and checks the fit boxes.
    void define_temp_parameters(const State& s);
    // Writes start, minimum and maximum of every row into its edits, then Hide_par.
    void update_parameterlist();
    // Hides the "Private" tab and the row of `test`.
    void Hide_par();
    // Writes the working copies of the 47 rows back into the records of s.
    void set_temp_parameters(State& s) const;

    // Parameter numbers of the 47 rows, tab by tab.
    static const std::vector<int>& row_numbers();

  protected:
    void couple(int id) override;
};

}  // namespace tavo
