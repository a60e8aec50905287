#include "platform/pause_request.h"

#include <csignal>

namespace tavo {

namespace {

// The one piece of static state of the engine. A signal handler may touch
// nothing but a volatile std::sig_atomic_t (or a lock-free atomic) of static
// storage: it cannot reach the State of the run that is going on. The flag is
// only ever set by the handler and read-and-cleared by pause_pressed; the
// signal number stays for the exit status.
volatile std::sig_atomic_t interrupt_received = 0;
volatile std::sig_atomic_t last_signal = 0;

volatile std::sig_atomic_t signals_received = 0;

extern "C" void on_interrupt(int signal_number) {
    interrupt_received = 1;
    last_signal = signal_number;
    // A second signal (an impatient Ctrl-C during the orderly stop) must not
    // cut the files being finished; a third of the same kind still ends a
    // program that no longer polls.
    if (signals_received < 2) signals_received = signals_received + 1;
    if (signals_received >= 2) std::signal(signal_number, SIG_DFL);
}

// Ctrl-C, a termination request (kill, a shutting-down system) and a closed
// terminal all ask a run to stop in order.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void PauseRequest::press() {
    pressed_since_.store(true);
}

void PauseRequest::set_key_down(bool down) {
    down_.store(down);
    if (down) pressed_since_.store(true);
}

bool PauseRequest::peek() const {
    return down_.load() || pressed_since_.load() || (listen_to_signal_ && interrupt_received != 0);
}

bool PauseRequest::pause_pressed() {
    // Both are read every time: the pressed-since information must be cleared
    // even while the key is held down.
    const bool since = pressed_since_.exchange(false);
    bool pressed = down_.load() || since;
    if (listen_to_signal_ && interrupt_received != 0) {
        interrupt_received = 0;
        pressed = true;
    }
    return pressed;
}

bool install_interrupt_handler() {
    interrupt_received = 0;
    last_signal = 0;
    signals_received = 0;
    bool ok = true;
    for (int signal_number : stop_signals)
        if (std::signal(signal_number, on_interrupt) == SIG_ERR) ok = false;
    // A file-size limit (ulimit -f) would end the run silently with SIGXFSZ;
    // ignored, the write fails instead and is reported like a full disk.
    if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) ok = false;
    return ok;
}

int interrupts_received() {
    return signals_received;
}

int interrupt_signal() {
    return last_signal;
}

}  // namespace tavo
