#pragma once
// Scripted services that also record the messages and errors they were
// given and answer Yes/No/Cancel questions from a script of their own.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scripted_services.h"

namespace tavo::testing_support {

class RecordingServices : public ScriptedServices {
  public:
    std::vector<std::string> messages, errors;
    std::deque<Answer> three_way_answers;  // for ask_yes_no_cancel; Cancel when used up
    // The answer of the open chooser (cancelled when empty), and what it was
    // asked with: title, initial path, filter.
    std::optional<std::string> open_file;
    std::vector<std::vector<std::string>> open_requests;

    // Runs at every message, while the caller is still in the handler.
    std::function<void()> on_message;
    // Runs at every error box, while the caller is still in the handler.
    std::function<void()> on_error;

    void message(const std::string& text) override {
        messages.push_back(text);
        if (on_message) on_message();
    }
    void error(const std::string& text, const std::string& caption) override {
        errors.push_back(caption + ": " + text);
        if (on_error) on_error();
    }
    std::optional<std::string> choose_open_file(const std::string& title, const std::string& initial,
                                                const std::string& filter) override {
        open_requests.push_back({title, initial, filter});
        return open_file;
    }
    Answer ask_yes_no_cancel(const std::string& question) override {
        questions.push_back(question);
        if (three_way_answers.empty()) return Answer::cancel;
        const Answer a = three_way_answers.front();
        three_way_answers.pop_front();
        return a;
    }
};

}  // namespace tavo::testing_support
