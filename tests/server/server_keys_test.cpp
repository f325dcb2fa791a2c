/*
 * Tests the server's key handling. A private value is created once in the data folder with no
 * group or other access, and a later load in the same folder reuses it. A key file in a separate
 * folder carries the public value as hexadecimal text on its first line. A damaged private key
 * file makes loading fail and is left in place. Session keys must match what a client computes
 * with Keyforge, and public values of the wrong length or form must yield no key.
 */
#include "support/TestSupport.h"
#include "platform/Keyforge.h"
#include "server/core/ServerKeys.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using netserver::ServerKeys;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns only from this helper, so the calling test keeps running after a failed open
// is recorded.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(ServerKeys, PrivateValueIsMadeOnceAndKeptOwnerOnly) {
    const QString data = testing_support::freshFolder(QStringLiteral("keys-once/data"));
    const QString keyFolder = testing_support::freshFolder(QStringLiteral("keys-once/client"));
    ServerKeys first;
    QString error;
    ASSERT_TRUE(first.loadOrCreate(data, &error)) << error.toStdString();
    // The key file goes to a folder apart from the data folder, the way a client would receive it.
    ASSERT_TRUE(first.writeKeyFile(keyFolder, &error)) << error.toStdString();

    const QFileInfo privateFile(ServerKeys::privateKeyPath(data));
    // Masking with the group and other bits must leave nothing, so only the owner may read or
    // write the private value.
    EXPECT_EQ(privateFile.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // The key file's first line: the public value as 256 hexadecimal digits.
    const QList<QByteArray> lines = readAll(ServerKeys::keyFilePath(keyFolder)).split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // 256 hexadecimal digits decode to 128 bytes, which must equal publicKey() exactly.
    EXPECT_EQ(lines.first().size(), 256);
    EXPECT_EQ(QByteArray::fromHex(lines.first()), first.publicKey());

    // A second instance loading the same folder must find the stored value instead of making a new
    // one, so its public key is unchanged.
    ServerKeys second;
    ASSERT_TRUE(second.loadOrCreate(data, &error));
    EXPECT_EQ(second.publicKey(), first.publicKey());
}

TEST(ServerKeys, DamagedPrivateKeyFileStopsTheStartAndStays) {
    // Lengths around 256 (0, 255, 258) and one of the right length holding 'G', which is not a
    // hexadecimal digit.
    const QByteArray damaged[] = {
        QByteArray(),
        QByteArray(255, 'A'),
        QByteArray(256, 'G'),
        QByteArray(258, 'A'),
    };
    for (const QByteArray& text : damaged) {
        const QString data = testing_support::freshFolder(QStringLiteral("keys-damaged"));
        writeAll(ServerKeys::privateKeyPath(data), text);
        ServerKeys keys;
        QString error;
        EXPECT_FALSE(keys.loadOrCreate(data, &error)) << text.size();
        EXPECT_FALSE(error.isEmpty());
        // The damaged file must still hold its bytes, so a failed load does not replace it with a
        // new key.
        EXPECT_EQ(readAll(ServerKeys::privateKeyPath(data)), text);
    }
}

TEST(ServerKeys, AgreesTheClientsKeyAndRefusesUnusablePublicValues) {
    ServerKeys keys;
    ASSERT_TRUE(keys.loadOrCreate(testing_support::freshFolder(QStringLiteral("keys-agree")), nullptr));

    QByteArray clientPrivate(Keyforge::kKeyBytes, '\0'), clientPublic(Keyforge::kKeyBytes, '\0'),
        clientSecret(Keyforge::kKeyBytes, '\0');
    auto* priv = reinterpret_cast<quint8*>(clientPrivate.data());
    // The client's side of the agreement: a random private value and the public value derived from
    // it.
    Keyforge::GetRandomPrivateKey(priv);
    Keyforge::ComputeSendKey(reinterpret_cast<quint8*>(clientPublic.data()), priv);
    // The client combines the server's public value with its own private value; the server's
    // sessionKey of the client's public value must give the same bytes.
    ASSERT_TRUE(Keyforge::GetSecretKey(reinterpret_cast<quint8*>(clientSecret.data()),
                                       reinterpret_cast<const quint8*>(keys.publicKey().constData()), priv));
    EXPECT_EQ(keys.sessionKey(clientPublic), clientSecret);

    // All zero bytes except the last, which is 1.
    QByteArray one(Keyforge::kKeyBytes, '\0');
    one[Keyforge::kKeyBytes - 1] = 1;
    // All zeros, the value above, all 0xFF, one byte short and empty; sessionKey must give no key
    // for each.
    const QByteArray unusable[] = {
        QByteArray(Keyforge::kKeyBytes, '\0'),
        one,
        QByteArray(Keyforge::kKeyBytes, '\xFF'),
        clientPublic.left(Keyforge::kKeyBytes - 1),
        QByteArray(),
    };
    // The first 16 hexadecimal digits tag a failure with the value that caused it.
    for (const QByteArray& value : unusable) EXPECT_FALSE(keys.sessionKey(value)) << value.toHex().left(16).constData();
}
