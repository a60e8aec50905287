#pragma once
// The RunHost of a command-line run: there is no screen, so plot, counter and
// cursor requests are dropped, messages go to stderr, and SIGINT (Ctrl-C)
// and SIGTERM and SIGHUP become the Pause request whose question "Abort
// inversion?" is answered Yes.

#include <ostream>

#include "platform/console_services.h"
#include "run/run_host.h"

namespace tavo {

class ConsoleHost : public RunHost {
public:
    // Messages go to out (normally std::cerr).
    explicit ConsoleHost(std::ostream& out);

    // No screen: plot, counter, cursor, message processing and the result
    // frame have nothing to do.
    void refresh_plot() override {}
    // Keeps the counter text for the closing line of the run.
    void show_counter(const std::string& text, bool) override { counter_ = text; }
    void set_busy_cursor(bool) override {}
    void process_messages() override {}
    void show_fit_result(bool) override {}
    // Lets the request listen to SIGINT, SIGTERM and SIGHUP, whose handlers the
    // host installed when it was made; a failure to install them is reported
    // as a warning (the run then cannot be stopped in order).
    void connect_pause_request(PauseRequest& request) override;
    // Messages on the error stream; every question answered Yes.
    Services& services() override { return services_; }

    // The counter text shown last ("N = 121" after a series); empty if none.
    const std::string& counter() const { return counter_; }

private:
    std::string counter_;
    ConsoleServices services_;
    bool handler_installed_ = false;
};

}  // namespace tavo
