/*
 * Builds and reads the 200 login-data parameters. build appends each field to a growing array
 * rather than writing into a fixed buffer. readInto fills a caller's object field by field, so a
 * failure keeps what was read, and parse throws that failure instead. SettingParams writes and
 * reads each setting entry.
 */
#include "LoginData.h"

#include "platform/Error.h"
#include "platform/Util.h"

namespace {

constexpr int kErrOverflow = 6;
constexpr int kMaxCount = 32767;

// Each text field is its UTF-8 bytes ended by one zero byte.
QByteArray text(const QString& s) {
    QByteArray bytes = s.toUtf8();
    bytes.append('\0');
    return bytes;
}

template <typename T>
QByteArray number(T v) {
    QByteArray out(int(sizeof(T)), '\0');
    Nodrix::Util u;
    // Only qint16 and qint32 are passed here: two-byte types go through PutInt16 and the rest
    // through PutInt32.
    if constexpr (sizeof(T) == 2)
        u.PutInt16(out, 0, v);
    else
        u.PutInt32(out, 0, v);
    return out;
}

}  // namespace

QByteArray LoginData::build() const {
    // The count is a 16-bit field, hence the limit of 32767.
    if (settings.size() > kMaxCount)
        throw platform::Error(kErrOverflow, QStringLiteral("Overflow"), QStringLiteral("Kelmora"));
    QByteArray out = number<qint32>(userId);
    out += text(username);
    out += text(extraText);
    out += text(firstName);
    out += text(lastName);
    out += text(email);
    QByteArray date(8, '\0');
    Nodrix::Util u;
    u.PutDate(date, 0, extraDate);
    out += date;
    out += text(extraText2);
    out += number<qint16>(extraNumber);
    out += number<qint16>(qint16(settings.size()));
    for (const SettingEntry& entry : settings) SettingParams::appendEntry(out, entry);
    return out;
}

std::exception_ptr LoginData::readInto(const QByteArray& params, LoginData& out) {
    try {
        Nodrix::Util u;
        out.userId = u.GetInt32(params, 0);
        out.username = u.GetString(params, -1);
        out.extraText = u.GetString(params, -1);
        out.firstName = u.GetString(params, -1);
        out.lastName = u.GetString(params, -1);
        out.email = u.GetString(params, -1);
        out.extraDate = u.GetDate(params, -1);
        out.extraText2 = u.GetString(params, -1);
        out.extraNumber = u.GetInt16(params, -1);
        const qint16 count = u.GetInt16(params, -1);
        // readEntry starts at pos and gives back the position after its entry, so each setting is
        // read right after the one before; a negative count reads none.
        int pos = u.ReadPosition();
        for (int i = 0; i < count; ++i) out.settings.append(SettingParams::readEntry(params, pos, &pos));
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

LoginData LoginData::parse(const QByteArray& params) {
    LoginData out;
    if (std::exception_ptr failure = readInto(params, out)) std::rethrow_exception(failure);
    return out;
}
