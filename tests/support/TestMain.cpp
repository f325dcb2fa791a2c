// Test main: a Qt application on the offscreen platform around GoogleTest.
#include "platform/Registry.h"
#include "support/PauseMode.h"

#include <gtest/gtest.h>

#ifdef TOOLKIT_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing_support::pausesFromEnvironment(true);
    TestApplication app(argc, argv);
    // No test touches the user's real settings unless it points the store at a folder of its own.
    platform::Registry::instance().setInMemory(true);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    testing_support::reportPauses();
    return result;
}
