#pragma once
// The dialog "Forward calculation settings": the errors a forward
// calculation adds to each simulated spectrum (radiometric resolution, noise,
// offset, scale, each constant or read from a file) and the saving of the
// spectra of a series.

#include <string>
#include <vector>

#include "core/state.h"
#include "ui/dialogs/file_picker.h"
#include "ui/vcl/dialog.h"

namespace tavo {

// The working copies: the settings and the three files with their formats.
struct ForwardCopy {
    ForwardErrorSettings settings;
    SpectrumFileCopy noise, offset, scale;
};

class TFormData : public vcl::TableDialog<ForwardCopy> {
  public:
    TFormData(const State& s, Services& services);

    // Working copies, edits (constants with 2 digits), boxes, radio
    // buttons; the rows' enabling rules follow every change.
    void FormCreate(const State& s);
    // The commit: the settings, then the noise, offset and scale files, each
    // read again when its name or format changed. Returns the messages of the
    // files that could not be read.
    std::vector<std::string> set_temp_parameters(State& s) const;

  protected:
    void couple(int id) override;

  private:
    // The program directory: picked files inside it are stored relative to it.
    std::string path_exe_;
};

}  // namespace tavo
