/*
 * Checks the services used without a window: messages are written to the given stream, questions
 * get a fixed answer that is written too, and the choosers return no value.
 */
#include "platform/console_services.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tavo {
namespace {

TEST(ConsoleServices, MessagesGoToTheStreamAndQuestionsEndTheRun) {
    std::ostringstream out;
    ConsoleServices services(out);
    services.message("Run finished");
    services.warning("Low memory");
    services.error("ERROR: File data/E0.txt not found", "Error");
    // An empty title drops the prefix together with its colon.
    services.error("plain", "");
    // Without a second constructor argument the answer is yes; the next test passes false to get
    // no.
    EXPECT_TRUE(services.ask_yes_no("Abort inversion?"));
    EXPECT_EQ(out.str(),
              "Run finished\nWarning: Low memory\nError: ERROR: File data/E0.txt not found\n"
              "plain\nAbort inversion? Yes\n");
    EXPECT_FALSE(services.choose_open_file("Open", "/", "*.txt").has_value());
    EXPECT_FALSE(services.choose_save_file("Save", "/", "*.txt").has_value());
    EXPECT_FALSE(services.choose_directory("Directory", "/").has_value());
    EXPECT_FALSE(services.choose_colour(0xFF).has_value());
}

TEST(ConsoleServices, AnswerCanBeNo) {
    std::ostringstream out;
    ConsoleServices services(out, false);
    EXPECT_FALSE(services.ask_yes_no("Overwrite file?"));
    EXPECT_EQ(out.str(), "Overwrite file? No\n");
}

}  // namespace
}  // namespace tavo
