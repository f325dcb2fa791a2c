#pragma once
// Packet buffers, address conversion and host lookups.
//
// Buffers are QByteArrays the caller sizes; a read or write beyond the end throws
// platform::Error(9, "Subscript out of range", "Nodrix") and touches nothing.
// A position >= 0 is absolute and moves the cursor; -1 means "at the cursor".
// Each object keeps one write cursor and one read cursor. Numbers are little-endian.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace Nodrix {

class Util {
public:
    void PutByte(QByteArray& buf, int pos, quint8 v);
    void PutInt16(QByteArray& buf, int pos, qint16 v);       // callers may pass ports as quint16 -> cast
    void PutInt32(QByteArray& buf, int pos, qint32 v);
    void PutDate(QByteArray& buf, int pos, const QDateTime& v); // 8-byte LE double of days since 1899-12-30 (wall-clock fields)
    void PutDouble(QByteArray& buf, int pos, double v);
    quint8 GetByte(const QByteArray& buf, int pos);
    qint16 GetInt16(const QByteArray& buf, int pos);
    qint32 GetInt32(const QByteArray& buf, int pos);
    QDateTime GetDate(const QByteArray& buf, int pos);
    double GetDouble(const QByteArray& buf, int pos);
    void PutBytes(QByteArray& buf, const QByteArray& src, int pos, int firstIndex = 0, int count = 0); // count 0 = all from firstIndex
    QByteArray GetBytes(const QByteArray& buf, int pos, int count);  // count 0 = all to the end
    void PutString(QByteArray& buf, int pos, const QString& text);   // UTF-8 bytes then a zero byte
    QString GetString(const QByteArray& buf, int pos);               // up to next zero byte (or buffer end); cursor moves past it
    // Variants: one kind byte, then the content. 0 empty; 2 Int16; 3 Int32; 5 Double;
    // 7 Date; 8 String; 11 Boolean (2 bytes, -1 true / 0 false); 17 Byte;
    // 36 byte array (its bytes up to the buffer's end).
    void PutVariant(QByteArray& buf, int& pos, const QVariant& v);   // pos by reference: -1 = cursor; updated to the position after
    QVariant GetVariant(const QByteArray& buf, int& pos);
    int WriteLength() const;     // bytes written so far: highest end offset written since construction/Reset
    int ReadPosition() const;    // index of the next byte to read
    void Reset();                // both cursors to 0, WriteLength 0

    static qint32 PortToNet(int port);                 // port in network byte order (as a 16-bit value in an int)
    static QString IPToText(quint32 addr);             // "a.b.c.d"
    static quint32 TextToIP(const QString& dotted);    // 0 on bad text
    static quint32 ResolveHost(const QString& host);   // blocking; dotted text passes through; 0 on failure
    // Later calls target->HostResolved(QString Name, quint32 IP) (a Q_INVOKABLE member with
    // exactly that signature) on the same thread; Name "error" on failure.
    static void ResolveHostAsync(const QString& host, QObject* target);
    static quint32 GetLocalIP(int index);              // index 1: first non-loopback IPv4 address (127.0.0.1 if none)
    static void SetLocalIPOverride(std::optional<quint32> addr);  // tests

private:
    int m_writePos = 0;
    int m_readPos = 0;
    int m_writeLength = 0;
};

// Date helpers
double toOADate(const QDateTime& t);
QDateTime fromOADate(double days);

}  // namespace Nodrix
