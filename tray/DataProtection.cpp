#include "DataProtection.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace DataProtection {
namespace {

constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// Binds a protected value to its use, so it cannot pass for another secret's.
constexpr char kAssociatedData[] = "Sabrel Pass";
// Never follows a link, and never waits on a pipe or device put where the file should be.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

QString& keyFileOverride() {
    static QString path;
    return path;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The key file must be a regular file of this user that no one else can read or write. One
// that others may read or write (copied, restored or loosened by hand) is tightened to the
// user alone before its key is used; one that cannot be tightened, or that belongs to
// someone else, is refused.
bool keptPrivate(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_uid != ::geteuid()) {
        platform::logLine(QStringLiteral("Sabrel: the key file ") + KeyFile() +
                          QStringLiteral(" belongs to another user and is not used"));
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return true;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        platform::logLine(QStringLiteral("Sabrel: the key file ") + KeyFile() +
                          QStringLiteral(" can be read by others and cannot be made private; it is not used"));
        return false;
    }
    platform::logLine(QStringLiteral("Sabrel: the key file ") + KeyFile() +
                      QStringLiteral(" could be read by others; it is now readable by this user only"));
    return true;
}

// Reads the key, or makes it when the file does not exist yet (readable by the user only).
std::optional<QByteArray> loadKey(bool create) {
    const QByteArray path = QFile::encodeName(KeyFile());
    int fd = ::open(path.constData(), kReadFlags);
    if (fd < 0 && errno == ENOENT && create) {
        unsigned char fresh[kKeyBytes];
        if (RAND_bytes(fresh, kKeyBytes) != 1) return std::nullopt;
        const int out = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out >= 0) {
            const bool written = ::write(out, fresh, kKeyBytes) == kKeyBytes && ::fsync(out) == 0;
            ::close(out);
            if (!written) {
                ::unlink(path.constData());
                return std::nullopt;
            }
        }
        // Made here or, in a race, by another process: read what the file holds.
        fd = ::open(path.constData(), kReadFlags);
    }
    if (fd < 0 || !keptPrivate(fd)) {
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    QByteArray key(kKeyBytes + 1, '\0');
    const ssize_t got = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (got != kKeyBytes) return std::nullopt;  // cut or foreign file: never guess a key
    key.truncate(kKeyBytes);
    return key;
}

}  // namespace

QString KeyFile() {
    if (!keyFileOverride().isEmpty()) return keyFileOverride();
    return QDir(platform::userDataFolder()).filePath(QStringLiteral("Sabrel.key"));
}

void SetKeyFile(const QString& path) { keyFileOverride() = path; }

std::optional<QString> Protect(const QString& secret) {
    const std::optional<QByteArray> key = loadKey(true);
    if (!key) {
        platform::logLine(QStringLiteral("Sabrel: the key file ") + KeyFile() + QStringLiteral(" cannot be used"));
        return std::nullopt;
    }
    const QByteArray plain = secret.toUtf8();
    QByteArray nonce(kNonceBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes) != 1) return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray sealed(plain.size() + kTagBytes, '\0');
    int len = 0, total = 0;
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    const auto* k = reinterpret_cast<const unsigned char*>(key->constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    const auto* aad = reinterpret_cast<const unsigned char*>(kAssociatedData);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad, int(sizeof(kAssociatedData) - 1)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) != 1)
        return std::nullopt;
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), out + total, &len) != 1) return std::nullopt;
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + total) != 1) return std::nullopt;
    return QLatin1String(kPrefix) + QString::fromLatin1(QByteArray(nonce + sealed).toBase64());
}

std::optional<QString> Unprotect(const QString& stored) {
    if (!stored.startsWith(QLatin1String(kPrefix))) return stored;
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        stored.mid(int(sizeof(kPrefix) - 1)).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceBytes + kTagBytes) return std::nullopt;
    const std::optional<QByteArray> key = loadKey(false);
    if (!key) return std::nullopt;
    const QByteArray& bytes = decoded.decoded;
    const int cipherBytes = int(bytes.size()) - kNonceBytes - kTagBytes;
    QByteArray tag = bytes.right(kTagBytes);
    QByteArray plain(cipherBytes, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    const auto* aad = reinterpret_cast<const unsigned char*>(kAssociatedData);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key->constData()),
                           reinterpret_cast<const unsigned char*>(bytes.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad, int(sizeof(kAssociatedData) - 1)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                          reinterpret_cast<const unsigned char*>(bytes.constData()) + kNonceBytes, cipherBytes) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        return std::nullopt;
    int last = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &last) != 1)
        return std::nullopt;  // the tag does not match
    return QString::fromUtf8(plain.constData(), len + last);
}

}  // namespace DataProtection
