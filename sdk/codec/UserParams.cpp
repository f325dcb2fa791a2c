/*
 * Builds and reads the parameters of the commands about one other user. The fixed layouts fill
 * zeroed buffers of an exact size. The text layouts grow by appending UTF-8 bytes and zero bytes,
 * so no capacity limits them.
 */
#include "UserParams.h"

#include "platform/Util.h"

namespace UserParams {

namespace {
constexpr int kIdBytes = 4;
constexpr int kAuthorizeBytes = 6;
}  // namespace

QByteArray userId(qint32 id) {
    QByteArray out(kIdBytes, '\0');
    Nodrix::Util u;
    u.PutInt32(out, 0, id);
    return out;
}

qint32 parseUserId(const QByteArray& params) {
    Nodrix::Util u;
    return u.GetInt32(params, 0);
}

QByteArray authorize(qint32 id) {
    // Only the id is written; the two trailing bytes stay zero from the buffer's fill.
    QByteArray out(kAuthorizeBytes, '\0');
    Nodrix::Util u;
    u.PutInt32(out, 0, id);
    return out;
}

QByteArray addContact(const QString& username) {
    QByteArray out = username.toUtf8();
    out.append('\0');
    // The second zero byte is 1224's trailing 0 byte, after the name's own terminator.
    out.append('\0');
    return out;
}

// Reads the name only; the trailing byte is left unread.
QString parseAddContact(const QByteArray& params) {
    Nodrix::Util u;
    return u.GetString(params, 0);
}

}  // namespace UserParams

// A 4-byte id, six zero-ended texts, then 8 bytes for the number and the address; e.g. all texts
// empty give 4 + 6 + 8 = 18 bytes.
QByteArray UserInfoParams::build() const {
    Nodrix::Util u;
    QByteArray out(4, '\0');
    u.PutInt32(out, 0, id);
    for (const QString* s : {&username, &displayName, &firstName, &lastName, &email, &extraText}) {
        out += s->toUtf8();
        out.append('\0');
    }
    QByteArray tail(8, '\0');
    u.PutInt32(tail, 0, extraNumber);
    u.PutInt32(tail, -1, address);
    return out + tail;
}

UserInfoParams UserInfoParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    UserInfoParams p;
    // An id of 0 still reads every following field.
    p.id = u.GetInt32(params, 0);
    p.username = u.GetString(params, -1);
    p.displayName = u.GetString(params, -1);
    p.firstName = u.GetString(params, -1);
    p.lastName = u.GetString(params, -1);
    p.email = u.GetString(params, -1);
    p.extraText = u.GetString(params, -1);
    p.extraNumber = u.GetInt32(params, -1);
    p.address = u.GetInt32(params, -1);
    return p;
}
