/*
 * Encodes and decodes command 210: a kind byte followed by zero-ended UTF-8 texts chosen by that
 * kind. build and parse switch on the same three kinds, so a kind added to one must go into the
 * other with the same text order.
 */
#include "ServerMessageParams.h"

#include "platform/Util.h"

namespace {

void appendText(QByteArray& out, const QString& s) {
    out += s.toUtf8();
    out.append('\0');
}

}  // namespace

QByteArray ServerMessageParams::build() const {
    // The kind byte comes first for every kind; an unlisted kind yields that byte alone.
    QByteArray out(1, char(kind));
    switch (kind) {
    case kPlain:
        appendText(out, message);
        appendText(out, title);
        break;
    case kWithButtons:
        appendText(out, message);
        appendText(out, title);
        // All three button texts come before the three addresses; they are not interleaved.
        for (const QString& t : buttonText) appendText(out, t);
        for (const QString& u : buttonUrl) appendText(out, u);
        break;
    case kAddress:
        appendText(out, url);
        break;
    default:
        break;
    }
    return out;
}

ServerMessageParams ServerMessageParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    ServerMessageParams m;
    m.kind = u.GetByte(params, 0);
    switch (m.kind) {
    case kPlain:
        m.message = u.GetString(params, -1);
        m.title = u.GetString(params, -1);
        break;
    case kWithButtons:
        m.message = u.GetString(params, -1);
        m.title = u.GetString(params, -1);
        for (QString& t : m.buttonText) t = u.GetString(params, -1);
        for (QString& a : m.buttonUrl) a = u.GetString(params, -1);
        break;
    case kAddress:
        m.url = u.GetString(params, -1);
        break;
    // An unlisted kind stops after the kind byte and leaves every text empty.
    default:
        break;
    }
    return m;
}
