#pragma once
// Every settings dialog made and filled as its menu item makes it, for the
// Qt tests: the form, and a runner that shows it on Qt.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/services.h"
#include "ui/vcl/dialog.h"

namespace tavo::testing_support {

struct MadeDialog {
    std::string file_stem;  // name of its screenshot
    std::unique_ptr<vcl::DialogForm> form;
    int outer_width = 0, outer_height = 0;  // the size the dialog is designed at, 0 for a client size
};

// The dialogs of the Options menu, the bottom reflectance dialog and the about box, filled from the
// shipped settings read into s.
std::vector<MadeDialog> make_all_dialogs(State& s, Services& services);

}  // namespace tavo::testing_support
