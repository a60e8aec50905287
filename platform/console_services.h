#pragma once
// Services of a command-line run: no one is there to answer, so messages go
// to stderr and every question gets the answer that ends the run safely.

#include <ostream>

#include "platform/services.h"

namespace tavo {

class ConsoleServices : public Services {
  public:
    // Writes to out (normally std::cerr). yes_no_answer is the answer to every
    // Yes/No question: true, because the question a command-line run meets is
    // "Abort inversion?" after an interrupt, and Yes stops the run cleanly.
    explicit ConsoleServices(std::ostream& out, bool yes_no_answer = true);

    // Writes the text on its own line.
    void message(const std::string& text) override;
    // Writes "Warning: " and the text.
    void warning(const std::string& text) override;
    // Writes the caption, ": " and the text.
    void error(const std::string& text, const std::string& caption) override;
    // Writes the question with the answer given and returns that answer.
    bool ask_yes_no(const std::string& question) override;
    // No chooser without a user: always cancelled.
    std::optional<std::string> choose_open_file(const std::string& title,
                                                const std::string& initial_dir,
                                                const std::string& filter) override;
    std::optional<std::string> choose_save_file(const std::string& title,
                                                const std::string& initial_dir,
                                                const std::string& filter) override;
    std::optional<std::string> choose_directory(const std::string& title,
                                                const std::string& initial_dir) override;
    std::optional<uint32_t> choose_colour(uint32_t initial) override;

  private:
    std::ostream& out_;
    bool yes_no_answer_;
};

}  // namespace tavo
