#include "platform/pause_request.h"

#include <csignal>

namespace tavo {

namespace {

// The one piece of static state of the engine. A signal handler may touch
// nothing but a volatile std::sig_atomic_t (or a lock-free atomic) of static
// storage: it cannot reach the State of the run that is going on. The flag is
// only ever set by the handler and read-and-cleared by pause_pressed.
volatile std::sig_atomic_t interrupt_received = 0;

extern "C" void on_interrupt(int signal_number) {
    interrupt_received = 1;
    // A second Ctrl-C must still end a program that no longer polls.
    std::signal(signal_number, SIG_DFL);
}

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
    return std::signal(SIGINT, on_interrupt) != SIG_ERR;
}

}  // namespace tavo
