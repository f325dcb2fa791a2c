#pragma once
// The server's Diffie-Hellman key pair. The private value lives in the data folder
// ("server.key", readable by the owner only) and is made on the first start; the
// public value is what clients hold in their key file "net.dll".
#include <QByteArray>
#include <QString>

#include <optional>

namespace netserver {

class ServerKeys {
public:
    static constexpr int kKeyBytes = 128;

    // Reads the private value, or makes and stores one when the file does not exist.
    // A file that exists but cannot be read as 256 hexadecimal digits is an error and
    // is left as it is.
    bool loadOrCreate(const QString& dataFolder, QString* error);

    // Writes "net.dll" into the folder: the public value as 256 hexadecimal digits.
    bool writeKeyFile(const QString& folder, QString* error) const;

    const QByteArray& publicKey() const { return m_public; }

    // The session key agreed with a client's public value; nothing when the value is
    // unusable (outside 2..p-2 or not 128 bytes).
    std::optional<QByteArray> sessionKey(const QByteArray& clientPublic) const;

    static QString privateKeyPath(const QString& dataFolder);
    static QString keyFilePath(const QString& folder);

private:
    QByteArray m_private;
    QByteArray m_public;
};

}  // namespace netserver
