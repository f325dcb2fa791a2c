/*
 * Serializes numbers, dates, strings and tagged variants into caller-sized byte buffers through a
 * read cursor and a write cursor kept on each Util object, and converts IPv4 addresses, ports and
 * host names. Every write funnels through writeAt and every read through checkedStart, which
 * bounds-check the whole access first, so a failing call throws before buffer or cursors change.
 * Dates travel as day counts from 1899-12-30 via toOADate and fromOADate. Host names resolve from
 * dotted text directly, otherwise through QHostInfo, either blocking or by invoking HostResolved
 * on a target object through the event loop.
 */
#include "Util.h"

#include "Dialogs.h"
#include "Error.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QMetaMethod>
#include <QNetworkInterface>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace Nodrix {

namespace {

// Error numbers handed to platform::Error; each throw site pairs one with its fixed description.
constexpr int kErrInvalidArgument = 5, kErrOverflow = 6, kErrOutOfRange = 9, kErrTypeMismatch = 13;

// Variant kinds: the leading byte of a variant value.
constexpr quint8 kKindEmpty = 0, kKindInt16 = 2, kKindInt32 = 3, kKindDouble = 5, kKindDate = 7,
                 kKindString = 8, kKindBoolean = 11, kKindByte = 17, kKindByteArray = 36;
// A Boolean is written as a 16-bit -1 or 0; GetVariant reads any nonzero value as true.
constexpr qint16 kBooleanTrue = -1, kBooleanFalse = 0;

// Splits a date into whole days and a fraction of the day.
constexpr qint64 kMsPerDay = 86400000;
// The quint16 cast in PortToNet maps -32768 through -1 to 32768 through 65535, e.g. -1 becomes
// 65535.
constexpr int kLowestPort = -32768, kHighestPort = 65535;  // signed 16-bit ports come back negative
// Returned by GetLocalIP when no interface qualifies.
constexpr quint32 kLoopback = 0x0100007Fu;                 // 127.0.0.1 in socket-address order
constexpr char kResolveFailed[] = "error";
// The representable date range: 0100-01-01 to 9999-12-31 23:59:59.
constexpr double kFirstDay = -657434.0, kLastDay = 2958466.0;

// Marked noreturn so callers need no return after a throw; every error here carries the source
// "Nodrix".
[[noreturn]] void throwError(int number, const char* description) {
    throw platform::Error(number, QString::fromLatin1(description), QStringLiteral("Nodrix"));
}

// Error 9 for any access outside the buffer or the source range.
[[noreturn]] void outOfRange() { throwError(kErrOutOfRange, "Subscript out of range"); }

// Where an access of `count` bytes at `pos` (-1 = cursor) starts; throws when any
// of it lies outside the buffer.
int checkedStart(const QByteArray& buf, int pos, int cursor, qint64 count) {
    // Only -1 selects the cursor; any other negative position throws.
    if (pos < -1)
        outOfRange();
    const int start = pos == -1 ? cursor : pos;
    // The sum is taken in 64 bits so a large count cannot wrap: start 6 with count 4 on an 8-byte
    // buffer gives 10 > 8 and throws.
    if (qint64(start) + count > buf.size())
        outOfRange();
    return start;
}

// Copies n bytes into the buffer at pos (-1 = cursor) and moves the write cursor.
void writeAt(QByteArray& buf, int pos, int& cursor, int& length, const char* data, qint64 n) {
    // The bounds check runs before the copy, so a failing write leaves the buffer untouched.
    const int start = checkedStart(buf, pos, cursor, n);
    if (n > 0)  // memmove: the data may come from the buffer itself
        std::memmove(buf.data() + start, data, size_t(n));
    // The cursor moves past the written bytes even for an absolute position, so a following -1
    // call continues there.
    cursor = start + int(n);
    // The length is a high-water mark: 4 bytes at 0 then 1 byte at 0 still leaves it at 4.
    length = qMax(length, cursor);
}

template <typename T>
void writeLittleEndian(QByteArray& buf, int pos, int& cursor, int& length, T v) {
    // The bytes are built in a local array and then go through writeAt, so typed writes keep the
    // same bounds rule.
    char bytes[sizeof(T)];
    qToLittleEndian(v, bytes);
    writeAt(buf, pos, cursor, length, bytes, qint64(sizeof(T)));
}

// memcpy carries the IEEE bit pattern across without a pointer cast between double and integer.
quint64 doubleBits(double v) {
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

// Day 0 of every date number.
QDate baseDate() { return QDate(1899, 12, 30); }

template <typename T>
QByteArray littleEndian(T v) {
    // Uninitialized, because qToLittleEndian overwrites every byte.
    QByteArray out(int(sizeof(T)), Qt::Uninitialized);
    qToLittleEndian(v, out.data());
    return out;
}

QByteArray doubleBytes(double v) { return littleEndian(doubleBits(v)); }

template <typename T>
T readLittleEndian(const QByteArray& buf, int start) {
    // No bounds check here; each caller has run checkedStart first.
    return qFromLittleEndian<T>(buf.constData() + start);
}

double bitsToDouble(quint64 bits) {
    double v = 0;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

QDateTime checkedDate(double days) {
    // fromOADate gives an invalid QDateTime for NaN, infinity or an out-of-range day, and that is
    // reported as Overflow.
    const QDateTime t = fromOADate(days);
    if (!t.isValid())
        throwError(kErrOverflow, "Overflow");
    return t;
}

// Narrows to 32 bits or throws, e.g. 2147483648 throws.
qint32 checkedInt32(qlonglong v) {
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        throwError(kErrOverflow, "Overflow");
    return qint32(v);
}

// The kind byte and content of a value.
QByteArray encodeVariant(const QVariant& v) {
    QByteArray out;
    // The kind byte goes first, and each case appends its content after it.
    auto kind = [&out](quint8 k) { out.append(char(k)); };
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        kind(kKindEmpty);
        break;
    case QMetaType::Short:
    case QMetaType::UShort:  // kept bit for bit
        kind(kKindInt16);
        // quint16 65535 is stored as 0xFFFF and read back by GetVariant as qint16 -1.
        out += littleEndian(qint16(v.value<quint16>()));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:  // addresses: kept bit for bit
        kind(kKindInt32);
        // quint32 0xFFFFFFFF comes back from GetVariant as int -1.
        out += littleEndian(qint32(v.value<quint32>()));
        break;
    case QMetaType::Long:
    case QMetaType::LongLong:
        kind(kKindInt32);
        out += littleEndian(checkedInt32(v.toLongLong()));
        break;
    case QMetaType::ULong:
    // Unsigned 64-bit values above the 32-bit signed maximum throw instead of wrapping negative as
    // UInt does.
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint32>::max()))
            throwError(kErrOverflow, "Overflow");
        kind(kKindInt32);
        out += littleEndian(qint32(u));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // A float is widened, so it is stored in 8 bytes like a double.
        kind(kKindDouble);
        out += doubleBytes(v.toDouble());
        break;
    case QMetaType::QDateTime:
        kind(kKindDate);
        // toOADate turns an invalid QDateTime into 0.0, which reads back as the base day.
        out += doubleBytes(toOADate(v.toDateTime()));
        break;
    case QMetaType::QString:
        kind(kKindString);
        out += v.toString().toUtf8();
        out.append('\0');
        break;
    case QMetaType::Bool:
        kind(kKindBoolean);
        // Two bytes, not one.
        out += littleEndian(v.toBool() ? kBooleanTrue : kBooleanFalse);
        break;
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar:
        kind(kKindByte);
        // Every char type is stored by its low 8 bits and read back as quint8.
        out.append(char(v.value<quint8>()));
        break;
    case QMetaType::QByteArray:
        kind(kKindByteArray);
        // No length prefix: GetVariant takes everything to the buffer's end, so a byte array can
        // only be the last value.
        out += v.toByteArray();
        break;
    default:
        // Any other type, e.g. a QStringList, throws error 13; PutVariant encodes before writing,
        // so nothing is written.
        throwError(kErrTypeMismatch, "Type mismatch");
    }
    return out;
}

}  // namespace

double toOADate(const QDateTime& t) {
    if (!t.isValid())
        return 0.0;
    // Negative for days before the base day. Worked case: 1900-01-01 12:00 gives 2 days plus 0.5,
    // i.e. 2.5.
    const qint64 days = baseDate().daysTo(t.date());
    const double fraction = double(t.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before the base day the whole part counts back while the fraction still counts
    // forward from midnight: 1899-12-29 06:00 is -1.25.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime fromOADate(double days) {
    // The lower bound is exclusive one day below kFirstDay because a value like -657434.5 still
    // lies on day kFirstDay; -657435 and 2958466 are rejected.
    if (!std::isfinite(days) || days <= kFirstDay - 1.0 || days >= kLastDay)
        return {};
    // Truncating toward zero and taking the absolute fraction undo toOADate's sign rule: -1.25
    // gives whole -1 and 21600000 ms, i.e. 1899-12-29 06:00.
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    QDate date = baseDate().addDays(qint64(whole));
    // Rounding can reach a full day, e.g. 0.9999999999 rounds to 86400000 ms, which is no valid
    // time of day, so it rolls to midnight of the next day.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

void Util::PutByte(QByteArray& buf, int pos, quint8 v) {
    const char byte = char(v);
    writeAt(buf, pos, m_writePos, m_writeLength, &byte, 1);
}

void Util::PutInt16(QByteArray& buf, int pos, qint16 v) {
    writeLittleEndian(buf, pos, m_writePos, m_writeLength, v);
}

void Util::PutInt32(QByteArray& buf, int pos, qint32 v) {
    writeLittleEndian(buf, pos, m_writePos, m_writeLength, v);
}

void Util::PutDate(QByteArray& buf, int pos, const QDateTime& v) {
    // Stored exactly like PutDouble, as 8 bytes.
    PutDouble(buf, pos, toOADate(v));
}

void Util::PutDouble(QByteArray& buf, int pos, double v) {
    writeLittleEndian(buf, pos, m_writePos, m_writeLength, doubleBits(v));
}

quint8 Util::GetByte(const QByteArray& buf, int pos) {
    const int start = checkedStart(buf, pos, m_readPos, 1);
    m_readPos = start + 1;
    return quint8(buf.at(start));
}

qint16 Util::GetInt16(const QByteArray& buf, int pos) {
    const int start = checkedStart(buf, pos, m_readPos, 2);
    m_readPos = start + 2;
    return readLittleEndian<qint16>(buf, start);
}

qint32 Util::GetInt32(const QByteArray& buf, int pos) {
    const int start = checkedStart(buf, pos, m_readPos, 4);
    m_readPos = start + 4;
    return readLittleEndian<qint32>(buf, start);
}

QDateTime Util::GetDate(const QByteArray& buf, int pos) {
    const int start = checkedStart(buf, pos, m_readPos, 8);
    // The date is validated before the cursor moves, so an out-of-range date throws without
    // advancing.
    const QDateTime t = checkedDate(bitsToDouble(readLittleEndian<quint64>(buf, start)));
    m_readPos = start + 8;
    return t;
}

double Util::GetDouble(const QByteArray& buf, int pos) {
    const int start = checkedStart(buf, pos, m_readPos, 8);
    m_readPos = start + 8;
    return bitsToDouble(readLittleEndian<quint64>(buf, start));
}

void Util::PutBytes(QByteArray& buf, const QByteArray& src, int pos, int firstIndex, int count) {
    // A negative count is error 5, not an empty copy.
    if (count < 0)
        throwError(kErrInvalidArgument, "Invalid procedure call or argument");
    // firstIndex may equal the source size, which copies nothing when count is 0.
    if (firstIndex < 0 || firstIndex > src.size())
        outOfRange();
    // Count 0 means the rest of the source: a 10-byte source from index 4 copies 6 bytes.
    const qint64 n = count == 0 ? src.size() - firstIndex : count;
    if (firstIndex + n > src.size())
        outOfRange();
    writeAt(buf, pos, m_writePos, m_writeLength, src.constData() + firstIndex, n);
}

QByteArray Util::GetBytes(const QByteArray& buf, int pos, int count) {
    if (count < 0)
        throwError(kErrInvalidArgument, "Invalid procedure call or argument");
    // With count 0 this checks only that start is within the buffer, so reading at the very end
    // returns an empty array.
    const int start = checkedStart(buf, pos, m_readPos, count);
    const int n = count == 0 ? int(buf.size()) - start : count;
    m_readPos = start + n;
    return buf.mid(start, n);
}

void Util::PutString(QByteArray& buf, int pos, const QString& text) {
    // Goes through PutBytes with count 0, so the whole UTF-8 text plus the zero is written; empty
    // text writes just the zero byte.
    QByteArray bytes = text.toUtf8();
    bytes.append('\0');
    PutBytes(buf, bytes, pos);
}

QString Util::GetString(const QByteArray& buf, int pos) {
    // At least one byte must exist at the start, so reading at the buffer's end throws even where
    // an empty string might be meant.
    const int start = checkedStart(buf, pos, m_readPos, 1);
    const qsizetype zero = buf.indexOf('\0', start);
    const qsizetype end = zero < 0 ? buf.size() : zero;
    // Reading "ab\0" from 0 returns "ab" with the cursor at 3; without a zero byte the cursor
    // stops at the buffer's end.
    m_readPos = int(zero < 0 ? buf.size() : zero + 1);
    return QString::fromUtf8(buf.constData() + start, end - start);
}

void Util::PutVariant(QByteArray& buf, int& pos, const QVariant& v) {
    // Encoding happens first, so an unsupported type throws before any byte is written.
    PutBytes(buf, encodeVariant(v), pos);
    pos = m_writePos;
}

QVariant Util::GetVariant(const QByteArray& buf, int& pos) {
    // Read on a copy of the cursor so that a value cut short leaves the cursor alone.
    Util reader;
    // Only the kind byte uses the caller's position; every content read follows it at the copy's
    // cursor.
    reader.m_readPos = m_readPos;
    const quint8 kind = reader.GetByte(buf, pos);
    QVariant value;
    switch (kind) {
    case kKindEmpty: break;
    case kKindInt16: value = QVariant::fromValue(reader.GetInt16(buf, -1)); break;
    // Stored as int, so an Int32 comes back as QMetaType::Int.
    case kKindInt32: value = QVariant::fromValue(int(reader.GetInt32(buf, -1))); break;
    case kKindDouble: value = QVariant::fromValue(reader.GetDouble(buf, -1)); break;
    case kKindDate: value = QVariant::fromValue(reader.GetDate(buf, -1)); break;
    case kKindString: value = QVariant::fromValue(reader.GetString(buf, -1)); break;
    case kKindBoolean: value = QVariant::fromValue(reader.GetInt16(buf, -1) != 0); break;
    case kKindByte: value = QVariant::fromValue(reader.GetByte(buf, -1)); break;
    case kKindByteArray: value = QVariant::fromValue(reader.GetBytes(buf, -1, 0)); break;
    // An unknown kind throws while this object's cursor is still untouched.
    default: throwError(kErrTypeMismatch, "Type mismatch");
    }
    // The cursor and the caller's position are committed only after the whole value has been read.
    m_readPos = reader.m_readPos;
    pos = m_readPos;
    return value;
}

int Util::WriteLength() const {
    return m_writeLength;
}

int Util::ReadPosition() const {
    return m_readPos;
}

// Leaves buffer contents alone.
void Util::Reset() {
    m_writePos = 0;
    m_readPos = 0;
    m_writeLength = 0;
}

namespace {

// Strict dotted text: four decimal numbers of 0 to 255.
bool parseDotted(const QString& text, quint32& out) {
    // "1.2.3" and "1.2.3.4." both fail the count of four parts.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 addr = 0;
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts.at(i);
        // Empty parts and parts longer than three characters, e.g. "0001", are rejected.
        if (part.isEmpty() || part.size() > 3)
            return false;
        // Only ASCII digits pass, so signs and spaces are rejected before toUInt runs.
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const uint octet = part.toUInt();
        if (octet > 255)
            return false;
        addr |= quint32(octet) << (8 * i);
    }
    out = addr;
    return true;
}

// A host-order IPv4 address as a socket-address-order value.
quint32 toSocketOrder(quint32 hostOrder) {
    // QHostAddress puts the first octet in the high byte; the swap moves it low, e.g. 0x7F000001
    // becomes 0x0100007F.
    return qbswap(hostOrder);
}

quint32 firstIPv4(const QList<QHostAddress>& addresses) {
    // The first IPv4 entry wins, IPv6 entries are skipped, and 0 means none was found.
    for (const QHostAddress& a : addresses) {
        bool ok = false;
        const quint32 v = a.toIPv4Address(&ok);
        if (ok)
            return toSocketOrder(v);
    }
    return 0;
}

void callHostResolved(QObject* target, const QString& name, quint32 ip) {
    const QMetaObject* meta = target->metaObject();
    // The method is looked up by its normalized signature.
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature("HostResolved(QString,quint32)").constData());
    // A target without the method is logged and skipped instead of throwing.
    if (index < 0) {
        platform::logLine(QStringLiteral("Nodrix: %1 has no HostResolved(QString, quint32)")
                              .arg(QString::fromLatin1(meta->className())));
        return;
    }
    // Direct, because this already runs from the event loop on the target's thread.
    meta->method(index).invoke(target, Qt::DirectConnection, Q_ARG(QString, name), Q_ARG(quint32, ip));
}

std::optional<quint32>& localIPOverride() {
    // A function-local static, shared by every caller and set by SetLocalIPOverride.
    static std::optional<quint32> value;
    return value;
}

}  // namespace

qint32 Util::PortToNet(int port) {
    if (port < kLowestPort || port > kHighestPort)
        throwError(kErrOverflow, "Overflow");
    const quint16 p = quint16(port);
    // Swaps the two bytes, e.g. 80 (0x0050) becomes 0x5000, i.e. 20480; the result always lies
    // from 0 to 65535.
    return qint32(quint16(p << 8 | p >> 8));
}

QString Util::IPToText(quint32 addr) {
    // The low byte is printed first, the inverse of parseDotted.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(addr & 0xFF)
        .arg((addr >> 8) & 0xFF)
        .arg((addr >> 16) & 0xFF)
        .arg((addr >> 24) & 0xFF);
}

quint32 Util::TextToIP(const QString& dotted) {
    quint32 addr = 0;
    return parseDotted(dotted, addr) ? addr : 0;
}

quint32 Util::ResolveHost(const QString& host) {
    quint32 addr = 0;
    // Dotted text returns without a lookup, and an empty host returns 0 without one.
    if (parseDotted(host, addr))
        return addr;
    if (host.isEmpty())
        return 0;
    // Blocks the calling thread until the lookup ends.
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError)
        return 0;
    // A host with only IPv6 addresses also gives 0.
    return firstIPv4(info.addresses());
}

void Util::ResolveHostAsync(const QString& host, QObject* target) {
    // A null target is ignored.
    if (target == nullptr)
        return;
    // Both ways deliver through the event loop with the target as context, so a
    // target destroyed meanwhile is never called.
    quint32 addr = 0;
    if (parseDotted(host, addr)) {
        // Even dotted text is answered through a zero timer, so HostResolved never runs inside
        // this call.
        QTimer::singleShot(0, target, [target, host, addr] { callHostResolved(target, host, addr); });
        return;
    }
    // Qt drops the callback when its context (the target) is destroyed first, so the
    // callback holds no guard of its own.
    QHostInfo::lookupHost(host, target, [target, host](const QHostInfo& info) {
        // A lookup that finds only IPv6 addresses counts as a failure as well.
        const quint32 ip = info.error() == QHostInfo::NoError ? firstIPv4(info.addresses()) : 0;
        if (ip == 0)
            callHostResolved(target, QString::fromLatin1(kResolveFailed), 0);
        else
            callHostResolved(target, host, ip);
    });
}

quint32 Util::GetLocalIP(int index) {
    // When set, the override answers every index.
    if (localIPOverride())
        return *localIPOverride();
    // found counts qualifying addresses across all interfaces in order, so index 1 is the first;
    // an index of 0 or below never matches.
    int found = 0;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        const auto flags = nic.flags();
        // Interfaces that are down, not running or loopback are skipped.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QList<QNetworkAddressEntry> entries = nic.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            bool ok = false;
            const quint32 v = entry.ip().toIPv4Address(&ok);
            // With qualifying addresses A then B, index 2 returns B.
            if (ok && !entry.ip().isLoopback() && ++found == index)
                return toSocketOrder(v);
        }
    }
    // An index beyond the number found also lands here.
    return kLoopback;
}

void Util::SetLocalIPOverride(std::optional<quint32> addr) {
    // nullopt clears the override.
    localIPOverride() = addr;
}

}  // namespace Nodrix
