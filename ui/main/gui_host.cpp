#include "ui/main/gui_host.h"

#include <cstdint>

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

void GuiHost::show_progress(int64_t position, int64_t maximum) {
    // The bar counts in int: a larger run is shown in proportion.
    const int64_t scale = maximum > INT32_MAX ? maximum / INT32_MAX + 1 : 1;
    form_.ProgressBar1.set_max(static_cast<int>(maximum / scale));
    form_.ProgressBar1.set_position(static_cast<int>(position / scale));
    form_.ProgressBar1.set_visible(true);
}

void GuiHost::mark_as_processed(int x, int y, int grey) { form_.image_window().mark_as_processed(x, y, grey); }

void GuiHost::draw_rectangle(int xmin, int xmax, int ymin, int ymax, uint32_t colour) {
    form_.image_window().draw_rectangle(xmin, xmax, ymin, ymax, colour);
}

}  // namespace tavo
