#pragma once
// The Pause request: how a user interrupts a long run between two spectra.
// The desktop's key handler reports the Pause key here; a command-line run
// connects SIGINT (Ctrl-C), SIGTERM and SIGHUP to it instead.

#include <atomic>

namespace tavo {

class PauseRequest {
  public:
    // Records a press of the Pause key (or an interrupt signal) that the next
    // query will find.
    void press();
    // Tells whether the Pause key is held down now (desktop key handler).
    void set_key_down(bool down);
    // True when the key is down now or was pressed since the last query;
    // does not clear anything.
    bool peek() const;
    // Same as peek, and clears the pressed-since information.
    bool pause_pressed();
    // Makes this request also see the stop signals (see install_interrupt_handler).
    void listen_to_interrupt_signal(bool on) { listen_to_signal_ = on; }

  private:
    std::atomic<bool> down_{false};
    std::atomic<bool> pressed_since_{false};
    bool listen_to_signal_ = false;
};

// Installs the handler of SIGINT, SIGTERM and SIGHUP for a command-line run:
// each of them becomes a Pause request of every PauseRequest that listens to
// the signal; the second puts back the default action of that signal, so
// that a second one lets the orderly stop finish the files it has begun
// (see interrupts_received) and a third ends the program at once. Returns false when a handler could not
// be installed. SIGXFSZ (a file-size limit reached) is ignored, so that the
// write fails and is reported.
bool install_interrupt_handler();

// How many stop signals the handler received since it was installed,
// counted up to 2. The second asks the orderly stop to finish the files it
// is writing and to begin no other.
int interrupts_received();

// The signal that the handler received last since it was installed (SIGINT,
// SIGTERM or SIGHUP); 0 when none.
int interrupt_signal();

}  // namespace tavo
