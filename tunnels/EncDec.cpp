/*
 * Builds and unpacks the cipher blocks of data frames. Enc writes the length and the payload into
 * a zero-filled frame rounded up to whole 8-byte blocks and enciphers it with Keyforge. Dec
 * deciphers a block and checks its length field before cutting out the payload. Both report any
 * failure through Types::ReportError and give an empty array, which ProcessCmd54 treats as a
 * rejected frame.
 */
#include "EncDec.h"

#include "Types.h"

#include "platform/Error.h"
#include "platform/Keyforge.h"
#include "platform/Util.h"

namespace Brumel::EncDec {
namespace {

constexpr int kInvalidProcedureCall = 5;

// The key as the cipher gets it: its first 128 bytes (all of a shorter one).
int keyLength(const QByteArray& key) { return int(qMin<qsizetype>(key.size(), kKeyBytes)); }

const quint8* bytes(const QByteArray& a) { return reinterpret_cast<const quint8*>(a.constData()); }

}  // namespace

// Rounds the payload plus its 2-byte length up to a multiple of 8. Examples: 6 bytes give 8, 14
// give 16, 15 give 24, and 32758 give exactly 32760.
int BlockSize(int payloadBytes) {
    const int size = payloadBytes + kLengthBytes;
    return size % kBlockBytes == 0 ? size : (size / kBlockBytes) * kBlockBytes + kBlockBytes;
}

QByteArray Enc(const QByteArray& payload, const QByteArray& key) {
    try {
        const int n = int(payload.size());
        if (n < 1 || n > kMaxPayload)
            throw platform::Error(kInvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
        // The zero fill supplies the padding after the payload.
        QByteArray frame(BlockSize(n), '\0');
        Nodrix::Util codec;
        codec.PutInt16(frame, 0, qint16(n));
        codec.PutBytes(frame, payload, kLengthBytes);
        QByteArray block(frame.size(), '\0');
        Keyforge::IEncrypt(bytes(frame), int(frame.size()), bytes(key), keyLength(key),
                           reinterpret_cast<quint8*>(block.data()));
        return block;
    } catch (...) {
        Types::ReportError(platform::trailElement(QStringLiteral("EncDec.Enc"), __LINE__));
    }
    return {};
}

QByteArray Dec(const QByteArray& block, const QByteArray& key) {
    try {
        const int a = int(block.size());
        // Only a positive multiple of 8 can be deciphered.
        if (a < kBlockBytes || a % kBlockBytes != 0)
            throw platform::Error(kInvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
        QByteArray frame(a, '\0');
        Keyforge::IDecrypt(bytes(block), a, bytes(key), keyLength(key), reinterpret_cast<quint8*>(frame.data()));
        Nodrix::Util codec;
        const int n = codec.GetInt16(frame, 0);
        // A length above a − 2 would read past the frame; for example, a 16-byte block allows at
        // most 14 payload bytes.
        if (n < 1 || n > a - kLengthBytes)
            throw platform::Error(kInvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
        return codec.GetBytes(frame, kLengthBytes, n);
    } catch (...) {
        Types::ReportError(platform::trailElement(QStringLiteral("EncDec.Dec"), __LINE__) + QLatin1Char(' ') +
                           platform::toError(std::current_exception(), QStringLiteral("Brumel")).description());
    }
    return {};
}

}  // namespace Brumel::EncDec
