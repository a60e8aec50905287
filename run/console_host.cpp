#include "run/console_host.h"

namespace tavo {

// Every question a command-line run meets is "Abort inversion?" after an
// interrupt; Yes ends the run between two spectra with its files closed.
// The handlers are installed as the host is made, before the settings and
// the input spectra are read, so that a signal during start-up is kept for
// the run (which then stops at its first poll) instead of killing it.
ConsoleHost::ConsoleHost(std::ostream& out)
    : services_(out, true), handler_installed_(install_interrupt_handler()) {}

void ConsoleHost::connect_pause_request(PauseRequest& request) {
    if (!handler_installed_) {
        services_.warning(
            "Signal handlers could not be installed; Ctrl-C or SIGTERM ends the run at once.");
        return;
    }
    request.listen_to_interrupt_signal(true);
}

}  // namespace tavo
