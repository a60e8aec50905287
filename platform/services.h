#pragma once
// The questions and messages by which the engine reaches the user. The
// desktop answers them with dialogs, tests with scripted fakes, and a
// command-line run on stderr with the answer that ends a run safely.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

class Services {
  public:
    virtual ~Services() = default;

    // Shows an information message and waits until it is acknowledged.
    virtual void message(const std::string& text) = 0;
    // Shows a warning message.
    virtual void warning(const std::string& text) = 0;
    // Shows an error message under the given caption.
    virtual void error(const std::string& text, const std::string& caption) = 0;
    // Asks a Yes/No question; true for Yes.
    virtual bool ask_yes_no(const std::string& question) = 0;
    // Lets the user choose an existing file; empty when cancelled. The filter
    // is a list like "Spectra (*.txt)|*.txt|All files (*.*)|*.*".
    virtual std::optional<std::string> choose_open_file(const std::string& title,
                                                        const std::string& initial_dir,
                                                        const std::string& filter) = 0;
    // Lets the user choose a file to write; empty when cancelled.
    virtual std::optional<std::string> choose_save_file(const std::string& title,
                                                        const std::string& initial_dir,
                                                        const std::string& filter) = 0;
    // Lets the user choose a directory; empty when cancelled.
    virtual std::optional<std::string> choose_directory(const std::string& title,
                                                        const std::string& initial_dir) = 0;
    // Lets the user choose a colour (0x00BBGGRR); empty when cancelled.
    virtual std::optional<uint32_t> choose_colour(uint32_t initial) = 0;

    // The answers of a Yes/No/Cancel question.
    enum class Answer { yes, no, cancel };
    // Asks a question with the buttons Yes, No and Cancel. Without a screen
    // the Yes/No answer is taken (never Cancel).
    virtual Answer ask_yes_no_cancel(const std::string& question) {
        return ask_yes_no(question) ? Answer::yes : Answer::no;
    }
    // Asks a question with the buttons OK and Cancel; true for OK.
    virtual bool ask_ok_cancel(const std::string& question) { return ask_yes_no(question); }
    // Lets the user choose an existing file, opening on the given file name
    // (its directory, the name preselected); empty when cancelled.
    virtual std::optional<std::string> choose_open_file_named(const std::string& title,
                                                              const std::string& initial_file,
                                                              const std::string& filter) {
        return choose_open_file(title, initial_file, filter);
    }
    // Sixteen custom colours of the colour chooser (0x00BBGGRR).
    using CustomColours = std::array<uint32_t, 16>;
    // Lets the user choose a colour, offering the custom colours, which the
    // user may change; empty when cancelled (the custom colours still keep
    // the user's changes).
    virtual std::optional<uint32_t> choose_colour_with_custom(uint32_t initial,
                                                              CustomColours& custom) {
        (void)custom;
        return choose_colour(initial);
    }
};

}  // namespace tavo
