// The session with its own transport object: a logon towards a loopback address
// where nothing listens ends with ConnectionFailed, and the transport's traces
// reach the application.
#include "platform/Clock.h"
#include "platform/Keyforge.h"
#include "platform/Paths.h"
#include "sdk/model/WinInet.h"
#include "sdk/session/IMApp.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Nothing listens on this address in any test of the toolkit.
constexpr char kDeadServer[] = "127.0.0.213";
constexpr int kOutcomeWaitMs = testing_support::kUntilFailureLimit;  // real time, a limit for failures only

// A key file with a usable server value, so that the logon gets as far as connecting.
void writeKeyFile(const QString& folder) {
    quint8 privateKey[Keyforge::kKeyBytes];
    quint8 publicKey[Keyforge::kKeyBytes];
    Keyforge::GetRandomPrivateKey(privateKey);
    Keyforge::ComputeSendKey(publicKey, privateKey);
    QFile file(QDir(folder).filePath(QStringLiteral("net.dll")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(reinterpret_cast<const char*>(publicKey), Keyforge::kKeyBytes).toHex().toUpper() + "\r\n");
}

TEST(SessionTransport, LogonWithNoServerEndsWithNetworkError) {
    const QString folder = testing_support::freshFolder(QStringLiteral("session-transport"));
    writeKeyFile(folder);
    platform::setLibraryFolder(folder);
    testing_support::DialogRecorder dialogs;
    platform::ClockSpeedScope fast(100);
    WinInetOverrideScope online(true);
    {
        const std::shared_ptr<IMApp> app = IMApp::create();
        QStringList outcomes;
        QStringList traces;
        QObject::connect(app.get(), &IMApp::ConnectionFailed, [&](IMErrorCode reason, const QString& description) {
            outcomes << QString::number(reason) + QLatin1Char(':') + description;
        });
        QObject::connect(app.get(), &IMApp::Connected, [&] { outcomes << QStringLiteral("Connected"); });
        QObject::connect(app.get(), &IMApp::DebugMsg, [&](const QString& t) { traces << t; });

        app->setServerAddress(QString::fromLatin1(kDeadServer));
        app->Connect(QStringLiteral("pedro"), QStringLiteral("secret"));
        ASSERT_TRUE(testing_support::waitUntil([&] { return !outcomes.isEmpty(); }, kOutcomeWaitMs));
        EXPECT_EQ(outcomes, QStringList{QStringLiteral("2:")}) << traces.join(QLatin1Char('\n')).toStdString();
        // The transport tried the server itself and said so.
        EXPECT_FALSE(traces.filter(QStringLiteral("Server: Login Fail:")).isEmpty())
            << traces.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(app->SessionActive());
    }
    platform::setLibraryFolder(QString());
}

}  // namespace
