// The connection check Connect relies on, and the dial-up controls this system
// does not offer.
#include "platform/Error.h"
#include "sdk/model/WinInet.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(WinInet, OverrideDecidesTheStateAndEndsWithItsScope) {
    {
        WinInetOverrideScope offline(false);
        WinInet w;
        w.Refresh();
        EXPECT_FALSE(w.IsConnected());
        EXPECT_FALSE(w.UseLAN());
        EXPECT_FALSE(w.UseModem());
    }
    {
        WinInetOverrideScope online(true);
        WinInet w;
        w.Refresh();
        EXPECT_TRUE(w.IsConnected());
    }
    // The system's own answer: whatever it is, a refresh never fails and never
    // claims a modem and a local network at once.
    WinInet w;
    EXPECT_FALSE(w.IsConnected()) << "nothing is known before the first refresh";
    w.Refresh();
    EXPECT_FALSE(w.UseLAN() && w.UseModem());
    EXPECT_FALSE(w.IsOffline());
    EXPECT_FALSE(w.IsRasInstalled());
    EXPECT_LT(w.ConnectionName().toUtf8().size(), WinInet::kNameBytes);
}

TEST(WinInet, DialUpControlsFailAsAnUnsupportedRequest) {
    WinInet w;
    const struct {
        const char* member;
        std::function<void()> call;
    } cases[] = {
        {"SetGlobalOnline", [&] { w.SetGlobalOnline(); }},
        {"SetGlobalOffline", [&] { w.SetGlobalOffline(); }},
        {"GoOnline", [&] { w.GoOnline(QStringLiteral("http://example.org"), 0); }},
        {"Dial", [&] { w.Dial(0, QStringLiteral("office"), 0, true); }},
        {"Autodial", [&] { w.Autodial(0, 0, true); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.member << " did not fail";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), qint32(0x80040000u + 1000u + 50u)) << c.member;
            EXPECT_EQ(e.source(), QStringLiteral("CWinInetConnection.") + QLatin1String(c.member));
            EXPECT_EQ(e.description(), QStringLiteral("Win32API Error: 50 The request is not supported."));
        }
    }
    // Hanging up without a dial answers False and raises nothing.
    EXPECT_FALSE(w.HangUp());
    w.AutodialHangup();
    EXPECT_EQ(WinInet::GetWinApiDesc(50), QStringLiteral("The request is not supported."));
    EXPECT_EQ(WinInet::GetWinApiDesc(123456), QString());
}

}  // namespace
