#pragma once
// The dialog "Directories": the directory of the spectra that the inversion
// of files reads (the directory part of mask_ldBatch) and the three output
// directories, each chosen with the directory chooser; and the about box.

#include <string>

#include "core/state.h"
#include "ui/vcl/dialog.h"

namespace tavo {

// The working copy of "Directories": the directory settings, whole (the
// mask as it came, kept while its directory is not changed), and the
// directory part of the mask as its edit holds it.
struct DirectoryCopy : DirectorySettings {
    std::string dir_ldBatch;  // without a trailing separator
};

// The directory part of a mask without its trailing separator ("" when none).
std::string mask_directory(const std::string& mask);
// The mask with its directory replaced: the name part ("abc*.txt") is kept;
// with an empty directory the mask is the name part alone (relative to the
// program directory).
std::string mask_in_directory(const std::string& mask, const std::string& directory);

class TFormDir : public vcl::TableDialog<DirectoryCopy> {
  public:
    // The dialog on the settings of s; its width goes to width_FormDir of s
    // on every resize, so s must outlive the dialog.
    TFormDir(State& s, Services& services);

    // Client width from width_FormDir, the working copies, the edits, the layout.
    void FormCreate();
    // The layout rule for the client width (at least 500).
    void layout();
    // The working copy as the settings: the three directories, the width
    // and the mask, rebuilt only when its directory was changed.
    void set_temp_parameters(DirectorySettings& settings) const;

  protected:
    void couple(int id) override;

  private:
    State& s_;
};

// The box "About TAVO": the program title and the version text.
struct AboutCopy {};

class TAboutBox : public vcl::TableDialog<AboutCopy> {
  public:
    TAboutBox(const State& s, Services& services);
};

// Creates the about box, shows it modally and frees it.
void show_AboutBox(const State& s, Services& services, vcl::DialogRunner& dialogs);

}  // namespace tavo
