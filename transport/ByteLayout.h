#pragma once
// Little-endian field helpers shared by the transport's codecs. Reads beyond the
// end of a buffer throw platform::Error(9, "Subscript out of range") so a short or
// malformed packet is refused cleanly instead of being read past its end.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Pelorin::ByteLayout {

inline constexpr int kSubscriptOutOfRange = 9;

void appendInt16(QByteArray& buf, qint16 v);
void appendInt32(QByteArray& buf, qint32 v);
// UTF-8 bytes of the text, then a zero byte.
void appendString(QByteArray& buf, const QString& text);

qint16 readInt16(const QByteArray& buf, int pos);
qint32 readInt32(const QByteArray& buf, int pos);
quint8 readByte(const QByteArray& buf, int pos);
// Text from pos up to the next zero byte (or the buffer's end); `next` gets the
// index after the zero byte (the buffer's size when there was none).
QString readString(const QByteArray& buf, int pos, int* next = nullptr);
// Like readString, but throws when the zero byte is missing.
QString readTerminatedString(const QByteArray& buf, int pos, int* next);

// Zero bytes appended up to the next multiple of 8 (unchanged when it is one).
QByteArray padToEight(const QByteArray& data);
int roundUpToEight(int length);

}  // namespace Pelorin::ByteLayout
