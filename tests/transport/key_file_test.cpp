// The server key file "net.dll" when something other than a regular file stands in its
// place: a pipe (an ordinary open would wait for a writer for ever), a folder, a device.
// Each is reported exactly as a missing key, at once, and the login stops before it
// sends anything; SetNetPath passes over it as over a missing file.
#include "TransportFixture.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

using KeyFile = TransportFixture;

enum class Stand { Missing, Pipe, Folder, Device };

// Puts the kind of thing in the place of the folder's key file.
bool standIn(const QString& folder, Stand stand) {
    const QString path = QDir(folder).filePath(QStringLiteral("net.dll"));
    const QByteArray native = QFile::encodeName(path);
    switch (stand) {
    case Stand::Missing:
        return true;
    case Stand::Pipe:
        return ::mkfifo(native.constData(), 0600) == 0;
    case Stand::Folder:
        return QDir().mkdir(path);
    case Stand::Device:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    }
    return false;
}

}  // namespace

TEST_F(KeyFile, WhatIsNotARegularFileIsReportedAsAMissingKey) {
    const struct {
        const char* name;
        Stand stand;
    } cases[] = {{"missing", Stand::Missing}, {"pipe", Stand::Pipe}, {"folder", Stand::Folder},
                 {"device", Stand::Device}};
    ScriptedGateway gw(keys, QStringLiteral("127.0.1.150"), kGatewayPort);
    ASSERT_TRUE(gw.listen());
    QStringList missingReport;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString place = freshFolder(QStringLiteral("transport/key-file/") + QLatin1String(c.name));
        ASSERT_TRUE(standIn(place, c.stand));
        platform::setLibraryFolder(place);
        dialogs.clear();
        events = FacadeEvents();
        auto& v = makeFacade(QStringLiteral("127.0.1.150"));
        ASSERT_EQ(dialogs.texts().size(), 1);
        EXPECT_TRUE(dialogs.texts().first().startsWith(QStringLiteral("Error en: VoSecurity.Class_Initialize(")));
        EXPECT_TRUE(dialogs.texts().first().contains(QStringLiteral("File not found")));
        if (c.stand == Stand::Missing) missingReport = dialogs.texts();
        EXPECT_EQ(dialogs.texts(), missingReport);
        EXPECT_EQ(v.szKey(), QString());

        EXPECT_FALSE(loginTcp());
        EXPECT_EQ(events.loginFailed, 1);
        EXPECT_TRUE(events.hasTrace(QStringLiteral("Security: Invalid server key")));

        // SetNetPath towards it changes nothing and reports nothing, as for no file at all.
        GatewayKeys::writeKeyText(folder, QByteArray(256, '0'));
        v.SetNetPath(folder);
        v.SetNetPath(place);
        EXPECT_EQ(v.szKey(), QString(256, QLatin1Char('0')));
        EXPECT_EQ(dialogs.texts().size(), 1);
    }
    runFor(500);
    EXPECT_TRUE(gw.connections.empty());
}
