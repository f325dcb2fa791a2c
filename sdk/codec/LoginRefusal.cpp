/*
 * Maps the code byte of a login refusal to an error code, and reads or builds the rest of the
 * refusal reply that follows that byte.
 */
#include "LoginRefusal.h"

#include "platform/Util.h"

namespace LoginRefusal {

std::optional<IMErrorCode> reasonFor(quint8 code) {
    switch (code) {
    case 10: case 11: case 40: case 41: case 255:
        return IMErrorCode_ServerRefused;
    case kDeferredRetry:
        return IMErrorCode_DeferredRetry;
    case 12: case 42:
        return IMErrorCode_Other;
    // Codes not listed above give no error code.
    default:
        return std::nullopt;
    }
}

QString description(const QByteArray& reply, quint8 code) {
    Nodrix::Util u;
    // A deferred-retry reply carries a 16-bit number at offset 1, returned as decimal text; every
    // other code carries a text at offset 1.
    if (code == kDeferredRetry) return QString::number(u.GetInt16(reply, 1));
    return u.GetString(reply, 1);
}

QByteArray textRest(const QString& text) {
    QByteArray out = text.toUtf8();
    out.append('\0');
    return out;
}

QByteArray retryRest(qint16 value) {
    QByteArray out(2, '\0');
    Nodrix::Util u;
    u.PutInt16(out, 0, value);
    return out;
}

}  // namespace LoginRefusal
