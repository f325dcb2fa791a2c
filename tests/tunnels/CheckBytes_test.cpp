// The debug outlets: levels, the "Check Bytes" window's time stamps, its
// 40000-character boxes, and loading it again after it was closed.
#include "tunnels/CTMngr2.h"
#include "tunnels/DebugLog.h"
#include "tunnels/frmCheckBytes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Brumel;

namespace {

// frmCheckBytes is a singleton shared by all tests. Each test therefore starts and ends with the
// window unloaded, the level at zero, and a tick source it controls.
class CheckBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, so assigning now later changes the time the form reads.
        // TearDown removes the lambda before the fixture is destroyed.
        frmCheckBytes::SetTickSource([this] { return now; });
        frmCheckBytes::instance().Unload();
        SetDebugLevel(0);
    }
    void TearDown() override {
        SetDebugLevel(0);
        frmCheckBytes::instance().Unload();
        frmCheckBytes::SetTickSource({});
    }
    // Counts recorded non-modal requests for a DebugWindow titled "Check Bytes", which is the
    // number of times the window has been shown.
    int windowRequests() const {
        int n = 0;
        for (const auto& r : dialogs.requests())
            if (r.kind == platform::DialogKind::DebugWindow && r.title == QStringLiteral("Check Bytes") && !r.modal) ++n;
        return n;
    }

    qint32 now = 1000;
    testing_support::DialogRecorder dialogs;
    frmCheckBytes& form = frmCheckBytes::instance();
};

// Stamps are ticks since the window loaded. Loaded at 1005, the first line is 0 ("0000") and 1010
// gives 5 ("0005"). At 1005+123456 the stamp is 123456, printed in full because it is longer than
// four digits.
TEST_F(CheckBytesTest, StampsCountFromTheWindowsLoadWithAtLeastFourDigits) {
    SetDebugLevel(1);
    now = 1005;
    DebugLog(QStringLiteral("first"));  // loads the window at 1005
    now = 1010;
    DebugLog(QStringLiteral("second"));
    now = 1005 + 123456;
    DebugLog(QStringLiteral("late"));
    EXPECT_EQ(form.txt(), QStringLiteral("0000:first\r\n0005:second\r\n123456:late\r\n"));
    const QList<QPair<qint32, QString>> stamps = {{0, "0000"}, {5, "0005"}, {999, "0999"}, {9999, "9999"}, {10000, "10000"}};
    for (const auto& [ms, text] : stamps) EXPECT_EQ(frmCheckBytes::FormatStamp(ms), text) << ms;
}

TEST_F(CheckBytesTest, LevelsDecideWhichBoxShowsALine) {
    struct Case {
        int level;
        bool first;
        bool second;
    };
    // Level 0 shows nothing and does not load the window. Level 1 shows only DebugLog lines, and
    // level 2 shows lines in both boxes.
    for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
        form.Unload();
        SetDebugLevel(c.level);
        DebugLog(QStringLiteral("one"));
        DebugLog2(QStringLiteral("two"));
        EXPECT_EQ(form.IsLoaded(), c.first) << c.level;
        EXPECT_EQ(form.txt().contains(QStringLiteral("one")), c.first) << c.level;
        EXPECT_EQ(form.txt2().contains(QStringLiteral("two")), c.second) << c.level;
    }
}

TEST_F(CheckBytesTest, NothingIsShownAtLevelZero) {
    DebugLog(QStringLiteral("quiet"));
    DebugLog2(QStringLiteral("quiet"));
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_EQ(windowRequests(), 0);
}

// Once the window is loaded, further lines do not ask for it to be shown again.
TEST_F(CheckBytesTest, WindowIsShownOnceWithoutBlocking) {
    SetDebugLevel(2);
    DebugLog(QStringLiteral("a"));
    DebugLog2(QStringLiteral("b"));
    DebugLog(QStringLiteral("c"));
    EXPECT_EQ(windowRequests(), 1);
    EXPECT_TRUE(form.IsVisible());
}

TEST_F(CheckBytesTest, ABoxPastFortyThousandCharactersIsEmptiedFirst) {
    SetDebugLevel(1);
    const QString prefix = QStringLiteral("0000:");
    const QString crlf = QStringLiteral("\r\n");
    struct Case {
        int boxChars;
        bool emptied;
    };
    // The size check runs before appending. A box at exactly 40000 characters keeps its text,
    // while one at 40001 is emptied before "next" is added.
    for (const Case c : {Case{39999, false}, Case{40000, false}, Case{40001, true}}) {
        form.Unload();
        // Pads the text so the whole line, including the "0000:" stamp and CRLF, is exactly
        // boxChars long. The stamp is 0000 because the window loads on this very call.
        DebugLog(QString(c.boxChars - prefix.size() - crlf.size(), QLatin1Char('x')));
        ASSERT_EQ(form.txt().size(), c.boxChars);
        DebugLog(QStringLiteral("next"));
        EXPECT_EQ(form.txt() == QStringLiteral("0000:next\r\n"), c.emptied) << c.boxChars;
        EXPECT_TRUE(form.txt().endsWith(QStringLiteral("0000:next\r\n")));
    }
}

TEST_F(CheckBytesTest, ClosedWindowLoadsAgainEmptyWithNewStamps) {
    SetDebugLevel(2);
    DebugLog(QStringLiteral("before"));
    DebugLog2(QStringLiteral("before"));
    form.Unload();  // the user closed it
    now = 5000;
    DebugLog(QStringLiteral("after"));
    EXPECT_EQ(form.txt(), QStringLiteral("0000:after\r\n"));
    EXPECT_TRUE(form.txt2().isEmpty());
    EXPECT_EQ(windowRequests(), 2);
}

TEST_F(CheckBytesTest, ClearEmptiesBothBoxes) {
    SetDebugLevel(2);
    DebugLog(QStringLiteral("a"));
    DebugLog2(QStringLiteral("b"));
    form.Command1_Click();
    EXPECT_TRUE(form.txt().isEmpty());
    EXPECT_TRUE(form.txt2().isEmpty());
}

// SetDebug(false) still leaves the level at 2, and the window is shown.
TEST_F(CheckBytesTest, SetDebugRaisesTheLevelToTwoWhateverItsArgument) {
    CTMngr2 manager;
    manager.SetDebug(false);
    EXPECT_EQ(DebugLevel(), 2);
    EXPECT_TRUE(form.IsVisible());
    EXPECT_EQ(windowRequests(), 1);
}

}  // namespace
