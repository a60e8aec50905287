#include "ui/main/gui_host.h"

#include "ui/main/main_form.h"

namespace tavo {

bool AbortAwareServices::ask_yes_no(const std::string& question) {
    // The abort was confirmed when the window was closed; the run's own
    // question would only repeat it.
    if (abort_confirmed_ && question == "Abort inversion?") return true;
    return inner_.ask_yes_no(question);
}

GuiHost::GuiHost(TForm1& form)
    : form_(form), services_(form.window_system().services(), form.abort_confirmed()) {}

void GuiHost::refresh_plot() { form_.Zeichne(); }

void GuiHost::show_counter(const std::string& text, bool visible) {
    form_.Counter.set_text_silently(text);
    form_.Counter.set_visible(visible);
}

void GuiHost::set_busy_cursor(bool busy) { form_.window_system().set_busy_cursor(busy); }

void GuiHost::process_messages() { form_.window_system().process_events(); }

void GuiHost::show_fit_result(bool visible) {
    form_.Frame_Res1.show();
    form_.Frame_Res1.set_visible(visible);
}

void GuiHost::panels_changed() { form_.show_state(); }

void GuiHost::poll_input() { form_.window_system().process_events(); }

}  // namespace tavo
