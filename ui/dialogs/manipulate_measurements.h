#pragma once
// The dialog "Manipulate measurements": an offset spectrum subtracted from
// each measured spectrum and a scale spectrum each one is multiplied with,
// each switched on or off, with the file and its format. The "Data format"
// dialog opens it with its button "set details".

#include <string>
#include <vector>

#include "core/state.h"
#include "ui/dialogs/file_picker.h"
#include "ui/vcl/dialog.h"

namespace tavo {

// The working copy: the forward settings, whole, of which the dialog edits
// the two switches fl_offset and fl_scale, and the two files with their
// formats.
struct ManipulateCopy {
    ForwardErrorSettings forward;
    SpectrumFileCopy offset, scale;
};

class TFormDataFormatAdvanced : public vcl::TableDialog<ManipulateCopy> {
  public:
    TFormDataFormatAdvanced(const State& s, Services& services);

    // Working copies, both boxes (each change runs its click rule), the
    // format edits and the file names; each "set" button is enabled while its
    // box is checked and the scale edits are disabled while the scale is off.
    void FormCreate(const State& s);
    // The commit: each file stored into its record and read again when its
    // name or format changed, then the two switches. Returns the messages of
    // the files that could not be read.
    std::vector<std::string> set_temp_parameters(State& s) const;

  protected:
    void couple(int id) override;

  private:
    // The program directory: picked files inside it are stored relative to it.
    std::string path_exe_;
};

}  // namespace tavo
