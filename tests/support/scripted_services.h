#pragma once
// A Services fake for tests: records warnings and questions, answers Yes/No
// from a script (or with a fixed answer once the script is used up), and
// cancels every chooser.

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/services.h"

namespace tavo::testing_support {

class ScriptedServices : public Services {
  public:
    // Answers given in order; when empty, `answer` is given, or the question
    // is an error when `strict` is set.
    std::deque<bool> answers;
    bool answer = true;
    bool strict = false;
    std::vector<std::string> questions, warnings;
    std::vector<std::string> errors;  // text and caption of each error, joined by " | "
    // The answer of the save chooser (cancelled when empty), and the initial
    // paths it was asked with.
    std::optional<std::string> save_file;
    std::vector<std::string> save_requests;

    void message(const std::string&) override {}
    void warning(const std::string& text) override { warnings.push_back(text); }
    void error(const std::string& text, const std::string& caption) override {
        errors.push_back(text + " | " + caption);
    }
    bool ask_yes_no(const std::string& question) override {
        questions.push_back(question);
        if (answers.empty()) {
            if (strict) throw std::logic_error("unexpected question " + question);
            return answer;
        }
        const bool next = answers.front();
        answers.pop_front();
        return next;
    }
    std::optional<std::string> choose_open_file(const std::string&, const std::string&,
                                                const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> choose_save_file(const std::string&, const std::string& initial,
                                                const std::string&) override {
        save_requests.push_back(initial);
        return save_file;
    }
    std::optional<std::string> choose_directory(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<uint32_t> choose_colour(uint32_t) override { return std::nullopt; }
};

}  // namespace tavo::testing_support
