/*
 * Writes texts to a stream and answers questions without reading any input, so a call never waits
 * for a user; each text is flushed at once.
 */
#include "platform/console_services.h"

namespace tavo {

// Only a reference to the stream is kept, so it must outlive this object.
ConsoleServices::ConsoleServices(std::ostream& out, bool yes_no_answer)
    : out_(out), yes_no_answer_(yes_no_answer) {}

void ConsoleServices::message(const std::string& text) {
    out_ << text << '\n' << std::flush;
}

void ConsoleServices::warning(const std::string& text) {
    out_ << "Warning: " << text << '\n' << std::flush;
}

void ConsoleServices::error(const std::string& text, const std::string& caption) {
    // Without a caption the separator is dropped too, so no line starts with a bare colon.
    if (caption.empty())
        out_ << text << '\n';
    else
        out_ << caption << ": " << text << '\n';
    out_ << std::flush;
}

bool ConsoleServices::ask_yes_no(const std::string& question) {
    out_ << question << ' ' << (yes_no_answer_ ? "Yes" : "No") << '\n' << std::flush;
    return yes_no_answer_;
}

std::optional<std::string> ConsoleServices::choose_open_file(const std::string&, const std::string&,
                                                             const std::string&) {
    return std::nullopt;
}

std::optional<std::string> ConsoleServices::choose_save_file(const std::string&, const std::string&,
                                                             const std::string&) {
    return std::nullopt;
}

std::optional<std::string> ConsoleServices::choose_directory(const std::string&,
                                                             const std::string&) {
    return std::nullopt;
}

// The initial colour is ignored: an empty result, not that colour, is returned.
std::optional<uint32_t> ConsoleServices::choose_colour(uint32_t) {
    return std::nullopt;
}

}  // namespace tavo
