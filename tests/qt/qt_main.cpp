// The main of the Qt tests: one QApplication for all tests, on the offscreen
// platform unless the environment names another (the screenshot test runs
// on a virtual X server), set up as the desktop program sets up its own.

#include <QApplication>

#include <gtest/gtest.h>

#include "ui/qt/main_window.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    tavo::set_up_application();
    return RUN_ALL_TESTS();
}
