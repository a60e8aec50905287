#include "platform/pause_request.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tavo {
namespace {

TEST(PauseRequest, PressIsReportedOnceAndPeekDoesNotClear) {
    PauseRequest pause;
    EXPECT_FALSE(pause.peek());
    EXPECT_FALSE(pause.pause_pressed());
    pause.press();
    EXPECT_TRUE(pause.peek());
    EXPECT_TRUE(pause.peek());
    EXPECT_TRUE(pause.pause_pressed());
    EXPECT_FALSE(pause.peek());
    EXPECT_FALSE(pause.pause_pressed());
}

TEST(PauseRequest, KeyHeldDownCountsAtEveryQuery) {
    PauseRequest pause;
    pause.set_key_down(true);
    EXPECT_TRUE(pause.pause_pressed());
    EXPECT_TRUE(pause.pause_pressed());
    pause.set_key_down(false);
    // The press made while it was down has been reported already.
    EXPECT_FALSE(pause.pause_pressed());
    // Pressed and released between two queries: still found once.
    pause.set_key_down(true);
    pause.set_key_down(false);
    EXPECT_TRUE(pause.pause_pressed());
    EXPECT_FALSE(pause.pause_pressed());
}

TEST(PauseRequest, InterruptSignalBecomesAPressOfListeningRequests) {
    PauseRequest listening;
    PauseRequest deaf;
    listening.listen_to_interrupt_signal(true);
    ASSERT_TRUE(install_interrupt_handler());
    std::raise(SIGINT);
    EXPECT_FALSE(deaf.peek());
    EXPECT_TRUE(listening.peek());
    EXPECT_TRUE(listening.pause_pressed());
    EXPECT_FALSE(listening.pause_pressed());
    // A second interrupt (during the orderly stop) is caught as well; it
    // restores the default action for a third one.
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    EXPECT_NE(current.sa_handler, SIG_DFL);
    std::raise(SIGINT);
    EXPECT_TRUE(listening.pause_pressed());
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    // A file-size limit is reported by the failing write, not by SIGXFSZ.
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST(PauseRequest, TerminationAndHangupStopLikeAnInterrupt) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        PauseRequest listening;
        listening.listen_to_interrupt_signal(true);
        ASSERT_TRUE(install_interrupt_handler());
        EXPECT_EQ(interrupt_signal(), 0);
        std::raise(signal_number);
        EXPECT_TRUE(listening.pause_pressed()) << signal_number;
        EXPECT_FALSE(listening.pause_pressed());
        // The signal stays known for the exit status after the request was cleared.
        EXPECT_EQ(interrupt_signal(), signal_number);
        std::raise(signal_number);  // the second one, during the orderly stop
        EXPECT_TRUE(listening.pause_pressed()) << signal_number;
        struct sigaction current {};
        ASSERT_EQ(sigaction(signal_number, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << signal_number;
    }
    // Put the default actions back for the other tests of this program.
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGXFSZ}) std::signal(signal_number, SIG_DFL);
}

}  // namespace
}  // namespace tavo
