#include "transport/ByteLayout.h"

#include "platform/Error.h"

#include <QtEndian>

namespace Pelorin::ByteLayout {

namespace {

[[noreturn]] void outOfRange(const char* where) {
    throw platform::Error(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"),
                          QStringLiteral("ByteLayout.") + QLatin1String(where));
}

void need(const QByteArray& buf, int pos, int width, const char* where) {
    if (pos < 0 || width < 0 || pos > buf.size() - width) outOfRange(where);
}

}  // namespace

void appendInt16(QByteArray& buf, qint16 v) {
    char b[2];
    qToLittleEndian<qint16>(v, b);
    buf.append(b, 2);
}

void appendInt32(QByteArray& buf, qint32 v) {
    char b[4];
    qToLittleEndian<qint32>(v, b);
    buf.append(b, 4);
}

void appendString(QByteArray& buf, const QString& text) {
    buf.append(text.toUtf8());
    buf.append('\0');
}

qint16 readInt16(const QByteArray& buf, int pos) {
    need(buf, pos, 2, "readInt16");
    return qFromLittleEndian<qint16>(buf.constData() + pos);
}

qint32 readInt32(const QByteArray& buf, int pos) {
    need(buf, pos, 4, "readInt32");
    return qFromLittleEndian<qint32>(buf.constData() + pos);
}

quint8 readByte(const QByteArray& buf, int pos) {
    need(buf, pos, 1, "readByte");
    return quint8(buf.at(pos));
}

QString readString(const QByteArray& buf, int pos, int* next) {
    need(buf, pos, 0, "readString");
    const int zero = buf.indexOf('\0', pos);
    const int end = zero < 0 ? int(buf.size()) : zero;
    if (next) *next = zero < 0 ? int(buf.size()) : zero + 1;
    return QString::fromUtf8(buf.constData() + pos, end - pos);
}

QString readTerminatedString(const QByteArray& buf, int pos, int* next) {
    need(buf, pos, 0, "readTerminatedString");
    if (buf.indexOf('\0', pos) < 0) outOfRange("readTerminatedString");
    return readString(buf, pos, next);
}

int roundUpToEight(int length) {
    return (length + 7) / 8 * 8;
}

QByteArray padToEight(const QByteArray& data) {
    QByteArray out = data;
    out.append(QByteArray(roundUpToEight(int(data.size())) - int(data.size()), '\0'));
    return out;
}

}  // namespace Pelorin::ByteLayout
