#include "run/console_host.h"

namespace tavo {

// Every question a command-line run meets is "Abort inversion?" after an
// interrupt; Yes ends the run between two spectra with its files closed.
ConsoleHost::ConsoleHost(std::ostream& out) : services_(out, true) {}

void ConsoleHost::connect_pause_request(PauseRequest& request) {
    if (!install_interrupt_handler()) {
        services_.warning("SIGINT handler could not be installed; Ctrl-C ends the run at once.");
        return;
    }
    request.listen_to_interrupt_signal(true);
}

}  // namespace tavo
