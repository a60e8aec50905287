// The image inversion of the window without a screen: File > Load image and
// Start on the settings file TAVO4.INI of a program directory, every
// question answered Yes and the result written to the file given. For the
// comparison of instruction sets (scripts/same_on_every_target.sh), which
// needs the image runs of the shipped settings on the engine.
//
//   invert_image PROGRAM_DIR IMAGE RESULT
//
// Exit status: 0 when the result is written, 1 with the message on stderr
// when the run is refused, 2 for a wrong call.

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/parameters.h"
#include "core/state.h"
#include "run/run_engine.h"
#include "run/screenless_host.h"
#include "run/startup.h"

namespace {

using namespace tavo;

// Says Yes to every question; the result file is the one given.
class ResultServices : public UnansweredServices {
public:
    std::string result;
    bool ask_yes_no(const std::string&) override { return true; }
    std::optional<std::string> choose_save_file(const std::string&, const std::string&,
                                                const std::string&) override {
        return result;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: invert_image PROGRAM_DIR IMAGE RESULT\n";
        return 2;
    }
    auto state = std::make_unique<State>();
    State& s = *state;
    s.session.path_exe = std::string(argv[1]) + "/";
    ScreenlessHost<ResultServices> host;
    host.services_.result = argv[3];
    try {
        initialise_program(s, {});
        set_parameter_names(s);
        RunEngine engine(s, host);
        engine.load_image(argv[2]);
        engine.StartButtonClick();
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
