// Opens an ENVI image (its header decides the layout) in a program directory
// and inverts every pixel, as the image window does, for the ENVI mutation
// runs of fuzz_envi.py.
//
//   envi_fuzz_driver PROGRAM_DIR IMAGE RESULT
//
// Exit status: 0 when the result image and its header are written and every
// value of the result is a finite number; 1 when the image is refused with a
// message (on stderr); 3 when a result was written with a value that is not
// finite; 4 when neither a result nor an error came; 2 for a wrong call.

#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "core/numbers.h"
#include "core/parameters.h"
#include "core/state.h"
#include "run/run_engine.h"
#include "run/screenless_host.h"
#include "run/startup.h"

namespace {

using namespace tavo;

// Says Yes to every question; the result file is the one given.
class QuietServices : public UnansweredServices {
public:
    std::string result;
    bool ask_yes_no(const std::string&) override { return true; }
    std::optional<std::string> choose_save_file(const std::string&, const std::string&,
                                                const std::string&) override {
        return result;
    }
};
using QuietHost = ScreenlessHost<QuietServices>;

// The first value of the float file that is not finite, as text; empty when all are.
std::string non_finite_value(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float v = 0;
        std::memcpy(&v, bytes.data() + i, 4);
        if (!std::isfinite(v)) return "value " + std::to_string(i / 4) + " is " + std::to_string(v);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: envi_fuzz_driver PROGRAM_DIR IMAGE RESULT\n";
        return 2;
    }
    auto state = std::make_unique<State>();
    State& s = *state;
    s.session.path_exe = argv[1];
    QuietHost host;
    host.services_.result = argv[3];
    try {
        initialise_program(s, {});
        set_parameter_names(s);
        s.mode.spec_type = type_Rrs;
        s.mode.fl_shallow = false;
        s.model_options.fl_fluo = false;
        for (int i = 1; i <= max_parameters; ++i) s.params.by_number(i)->fit = 0;
        for (const int p : {p_C0, p_C_X, p_C_Y}) s.params.by_number(p)->fit = 1;
        s.fit_tuning.MaxIter = {0, 20, 20, 20, 20};
        s.image_options.flag_ENVI = true;
        // Pixels whose mask band is positive are valid, whatever the type's scale.
        s.image_options.mask_below = 0;
        s.image_options.mask_above = 1e30f;
        RunEngine engine(s, host);
        engine.load_image(argv[2]);
        engine.StartButtonClick();
    } catch (const std::exception& e) {
        std::cerr << "refused: " << e.what() << '\n';
        return 1;
    }
    if (!std::ifstream(argv[3])) {
        std::cerr << "no result written to " << argv[3] << " and no error\n";
        return 4;
    }
    const std::string bad = non_finite_value(argv[3]);
    if (!bad.empty()) {
        std::cerr << "result " << argv[3] << ": " << bad << '\n';
        return 3;
    }
    std::cout << "inverted\n";
    return 0;
}
