// The server's stored records as it reads them at start: the account file, a user's
// record, a recipient's offline messages and the private key, each from a file of its
// own; and a user record straight from JSON. The first byte picks one. Each input gets
// a data folder of its own: the stores take an earlier version's files in once per
// folder, so a folder kept across inputs would read only the first.
#include "FuzzInput.h"

#include "server/accounts/Accounts.h"
#include "server/core/ServerKeys.h"
#include "server/store/OfflineMessages.h"
#include "server/store/UserRecord.h"
#include "server/store/UserStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    const QByteArray bytes = in.rest.bytes();
    const QTemporaryDir scratch;
    if (!scratch.isValid()) __builtin_trap();
    const QString folder = scratch.filePath(QStringLiteral("data"));
    QString error;
    switch (in.selector % 5) {
    case 0: {
        const QString path = netserver::Accounts::defaultPath(folder);
        writeFile(path, bytes);
        netserver::Accounts accounts(path);
        if (accounts.load(&error)) {
            accounts.users();
            accounts.userId(QStringLiteral("alice"));
        }
        break;
    }
    case 1: {
        netserver::UserStore store(netserver::UserStore::folderOf(folder));
        writeFile(store.pathOf(1001), bytes);
        if (store.load(&error)) store.watchersOf(1001);
        break;
    }
    case 2: {
        netserver::OfflineMessages messages(folder);
        writeFile(messages.pathOf(1001), bytes);
        if (messages.load(&error)) messages.of(1001);
        break;
    }
    case 3: {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        const std::optional<netserver::UserRecord> record = netserver::UserRecord::fromJson(doc.object(), &error);
        if (record) {
            // What was taken must be written and taken back the same.
            const std::optional<netserver::UserRecord> again = netserver::UserRecord::fromJson(record->toJson(), &error);
            if (!again || again->toJson() != record->toJson()) __builtin_trap();
        }
        break;
    }
    default: {
        writeFile(netserver::ServerKeys::privateKeyPath(folder), bytes);
        netserver::ServerKeys keys;
        if (keys.loadOrCreate(folder, &error) && keys.publicKey().size() != netserver::ServerKeys::kKeyBytes)
            __builtin_trap();
        break;
    }
    }
    return 0;
}
