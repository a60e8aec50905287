#pragma once
// Services on Qt's own dialogs (never the desktop's native ones, so that the
// window looks and behaves the same everywhere and tests can drive them).

#include <QString>

#include "platform/services.h"

class QWidget;

namespace tavo {

// "A (*.x)|*.x|B|*.y;*.z" (description and pattern alternating) as Qt's filter
// "A (*.x);;B (*.y *.z)": a description that already ends with its patterns in
// parentheses keeps them, otherwise they are appended. An empty filter gives
// an empty result; a description without a pattern is taken with "*".
QString qt_file_filter(const std::string& filter);

// 0x00BBGGRR as Qt's red, green, blue and back.
unsigned qt_rgb(uint32_t bgr);
uint32_t bgr_from_qt_rgb(unsigned rgb);

class QtServices : public Services {
  public:
    // Dialogs are centred on parent (may be null).
    explicit QtServices(QWidget* parent = nullptr) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }

    void message(const std::string& text) override;
    void warning(const std::string& text) override;
    void error(const std::string& text, const std::string& caption) override;
    bool ask_yes_no(const std::string& question) override;
    std::optional<std::string> choose_open_file(const std::string& title,
                                                const std::string& initial_dir,
                                                const std::string& filter) override;
    std::optional<std::string> choose_save_file(const std::string& title,
                                                const std::string& initial_dir,
                                                const std::string& filter) override;
    std::optional<std::string> choose_directory(const std::string& title,
                                                const std::string& initial_dir) override;
    std::optional<uint32_t> choose_colour(uint32_t initial) override;
    Answer ask_yes_no_cancel(const std::string& question) override;
    bool ask_ok_cancel(const std::string& question) override;
    std::optional<std::string> choose_open_file_named(const std::string& title,
                                                      const std::string& initial_file,
                                                      const std::string& filter) override;
    std::optional<uint32_t> choose_colour_with_custom(uint32_t initial,
                                                      CustomColours& custom) override;

  private:
    QWidget* parent_;
};

}  // namespace tavo
