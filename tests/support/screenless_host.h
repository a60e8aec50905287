#pragma once
// A run host without a screen for tests that run the engine beside a window:
// it shows nothing and answers through the services of type S (scripted
// answers and choosers).

#include <string>

#include "run/run_host.h"

namespace tavo::testing_support {

template <class S>
class ScreenlessHost : public RunHost {
  public:
    void refresh_plot() override {}
    void show_counter(const std::string&, bool) override {}
    void set_busy_cursor(bool) override {}
    void process_messages() override {}
    void show_fit_result(bool) override {}
    void connect_pause_request(PauseRequest&) override {}
    Services& services() override { return services_; }
    S services_;
};

}  // namespace tavo::testing_support
