#pragma once
// A run host without a screen, and services that answer nothing: the host of
// the image inversion's threads, of the benchmarks and of programs and tests
// that run the engine without a window. Services of another kind derive from
// UnansweredServices and answer what they must.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services.h"
#include "run/run_host.h"

namespace tavo {

// Messages go nowhere, a question gets No, every chooser is cancelled.
class UnansweredServices : public Services {
  public:
    void message(const std::string&) override {}
    void warning(const std::string&) override {}
    void error(const std::string&, const std::string&) override {}
    bool ask_yes_no(const std::string&) override { return false; }
    std::optional<std::string> choose_open_file(const std::string&, const std::string&,
                                                const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> choose_save_file(const std::string&, const std::string&,
                                                const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> choose_directory(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<uint32_t> choose_colour(uint32_t) override { return std::nullopt; }
};

// Shows nothing and answers through services of type S.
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

}  // namespace tavo
