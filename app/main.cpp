// The tavo executable. With a settings file as its argument it will perform
// the run that file describes; for now it reports what the engine holds.

#include <cstdio>
#include <memory>

#include "core/state.h"

int main(int argc, char** argv) {
    (void)argv;
    auto state = std::make_unique<tavo::State>();
    std::printf("TAVO %s\n", state->version_text.c_str());
    std::printf("The engine holds its state, parameter records and %d plot slots.\n",
                tavo::max_curves);
    std::printf("Runs from a settings file are not available yet in this build.\n");
    return argc > 1 ? 2 : 0;
}
