/*
 * Pins down Util's binary encoding against hand-written bytes: little-endian integers and doubles,
 * zero-terminated UTF-8 text, dates as day counts from 1899-12-30, and values tagged with a
 * leading kind byte. Util keeps separate read and write cursors. A position of -1 continues at the
 * cursor, any other position moves it, and a failing call must leave the buffer and both cursors
 * untouched. Further tests cover dotted-address text in socket order, port byte swapping, the
 * local address override, and blocking and asynchronous host lookups whose answers reach a
 * target's HostResolved member.
 */
#include "platform/Error.h"
#include "platform/Util.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using Nodrix::Util;

namespace {

// Builds a buffer from small integers, each truncated to one byte, so expected layouts can be
// written out as numbers.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Space-separated hex shows exactly which byte differs when a comparison fails.
QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')); }

// A buffer of `size` bytes of 0xEE, so untouched bytes stand out.
QByteArray filled(int size) { return QByteArray(size, char(0xEE)); }

// Builds a QDateTime with the default time spec from calendar fields; any time parts left out
// default to midnight.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Passes only if call throws platform::Error with number 9, that description and that source; a
// normal return is recorded as a failure.
void expectOutOfRange(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 9);
        EXPECT_EQ(e.description(), QStringLiteral("Subscript out of range"));
        EXPECT_EQ(e.source(), QStringLiteral("Nodrix"));
    }
}

// ---- fixed fields against hand-written bytes ----

struct FieldCase {
    const char* name;
    // Writes one field into the 16-byte test buffer, starting at position 0.
    std::function<void(Util&, QByteArray&)> write;
    QByteArray expected;
};

TEST(UtilEncoding, FieldsAreLittleEndianWithZeroTerminatedUtf8Text) {
    // Worked example: 0x1234 is stored low byte first as 34 12, and 40000 (0x9C40) passed through
    // qint16 still comes out as 40 9C.
    const FieldCase cases[] = {
        {"byte", [](Util& u, QByteArray& b) { u.PutByte(b, 0, 0xAB); }, bytes({0xAB})},
        {"int16", [](Util& u, QByteArray& b) { u.PutInt16(b, 0, 0x1234); }, bytes({0x34, 0x12})},
        {"negative int16", [](Util& u, QByteArray& b) { u.PutInt16(b, 0, -2); }, bytes({0xFE, 0xFF})},
        {"port above 32767", [](Util& u, QByteArray& b) { u.PutInt16(b, 0, qint16(quint16(40000))); },
         bytes({0x40, 0x9C})},
        {"int32", [](Util& u, QByteArray& b) { u.PutInt32(b, 0, 0x12345678); }, bytes({0x78, 0x56, 0x34, 0x12})},
        {"negative int32", [](Util& u, QByteArray& b) { u.PutInt32(b, 0, -1); }, bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"double", [](Util& u, QByteArray& b) { u.PutDouble(b, 0, 1.5); },
         bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {"ascii text", [](Util& u, QByteArray& b) { u.PutString(b, 0, QStringLiteral("Hi")); }, bytes({0x48, 0x69, 0})},
        {"empty text", [](Util& u, QByteArray& b) { u.PutString(b, 0, QString()); }, bytes({0})},
        {"accented text", [](Util& u, QByteArray& b) { u.PutString(b, 0, QStringLiteral("\u00e9")); },
         bytes({0xC3, 0xA9, 0})},
        {"bytes from an index", [](Util& u, QByteArray& b) { u.PutBytes(b, bytes({1, 2, 3, 4, 5}), 0, 1, 3); },
         bytes({2, 3, 4})},
        {"bytes, count 0 = rest of the source",
         [](Util& u, QByteArray& b) { u.PutBytes(b, bytes({1, 2, 3, 4, 5}), 0, 3); }, bytes({4, 5})},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Util u;
        QByteArray buf = filled(16);
        c.write(u, buf);
        // Only the first WriteLength bytes are compared, so the write cursor must end exactly at
        // the end of the field, including the zero byte of text.
        EXPECT_EQ(hex(buf.left(u.WriteLength())), hex(c.expected));
        // Every byte after the field must still be 0xEE.
        EXPECT_EQ(buf.mid(c.expected.size()), filled(16 - int(c.expected.size())));
    }
}

TEST(UtilEncoding, ReadsFieldsFromHandWrittenBytes) {
    const QByteArray buf = bytes({0xAB, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x48, 0x69, 0, 0x5A});
    Util u;
    EXPECT_EQ(u.GetByte(buf, 0), 0xAB);
    // Position -1 continues at the read cursor: after the byte at 0, FE FF at 1..2 reads as -2,
    // and the int32 at 3..6 follows.
    EXPECT_EQ(u.GetInt16(buf, -1), -2);
    EXPECT_EQ(u.GetInt32(buf, -1), 0x12345678);
    EXPECT_EQ(u.GetString(buf, -1), QStringLiteral("Hi"));
    // Reading "Hi" consumes its terminator at 9, so the cursor stands at 10.
    EXPECT_EQ(u.ReadPosition(), 10);  // past the zero byte
    // A count of 0 reads everything left from the cursor.
    EXPECT_EQ(u.GetBytes(buf, -1, 0), bytes({0x5A}));
    EXPECT_EQ(u.GetDouble(bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), 0), 1.5);
}

TEST(UtilEncoding, TextWithoutZeroByteRunsToTheBufferEnd) {
    Util u;
    EXPECT_EQ(u.GetString(bytes({0x61, 0x62}), 0), QStringLiteral("ab"));
    // No terminator was consumed, so the cursor stops at the end of the buffer.
    EXPECT_EQ(u.ReadPosition(), 2);
    EXPECT_EQ(u.GetString(bytes({0, 0x61}), 0), QString());
    // A leading zero byte reads as empty text, and the cursor still moves past it.
    EXPECT_EQ(u.ReadPosition(), 1);
}

// ---- dates ----

struct DateCase {
    QDateTime when;
    double days;
    QByteArray golden;
};

TEST(UtilDates, DaysSince18991230AsLittleEndianDoubles) {
    // Worked example: 2000-01-01 12:00 is 36526 whole days after the base day plus half a day,
    // giving 36526.5.
    const DateCase cases[] = {
        {at(1899, 12, 30), 0.0, bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {at(1900, 1, 1), 2.0, bytes({0, 0, 0, 0, 0, 0, 0, 0x40})},
        {at(2000, 1, 1, 12), 36526.5, bytes({0, 0, 0, 0, 0xD0, 0xD5, 0xE1, 0x40})},
        // Before the base day the fraction still counts forward from midnight.
        {at(1899, 12, 29, 6), -1.25, bytes({0, 0, 0, 0, 0, 0, 0xF4, 0xBF})},
    };
    // Each case checks the conversion both ways, the eight bytes PutDate writes, and reading those
    // bytes back.
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.when.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(Nodrix::toOADate(c.when), c.days);
        EXPECT_EQ(Nodrix::fromOADate(c.days), c.when);
        Util u;
        QByteArray buf(8, '\0');
        u.PutDate(buf, 0, c.when);
        EXPECT_EQ(hex(buf), hex(c.golden));
        const QDateTime back = u.GetDate(c.golden, 0);
        // Date and time are compared separately, so the time spec of the returned value does not
        // enter the comparison.
        EXPECT_EQ(back.date(), c.when.date());
        EXPECT_EQ(back.time(), c.when.time());
    }
}

TEST(UtilDates, WallClockFieldsAreKeptAsGiven) {
    const QDateTime utc(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC);
    // A UTC value gives the same number as a local one with the same fields, because no zone shift
    // is applied.
    EXPECT_EQ(Nodrix::toOADate(utc), 36526.5);
}

TEST(UtilDates, FractionRoundingUpToMidnightMovesToTheNextDay) {
    // A value 1e-12 of a day short of 1.0 rounds to a whole day, so the result is midnight of the
    // next day rather than a time late on the base day.
    const QDateTime t = Nodrix::fromOADate(1.0 - 1e-12);
    EXPECT_EQ(t.date(), QDate(1899, 12, 31));
    EXPECT_EQ(t.time(), QTime(0, 0));
    // A negative value below one day means the base day itself.
    EXPECT_EQ(Nodrix::fromOADate(-0.5), at(1899, 12, 30, 12));
}

TEST(UtilDates, UnreadableDateIsAnOverflowAndMovesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e12;
    for (double d : {nan, huge, -huge}) {
        SCOPED_TRACE(d);
        QByteArray buf(8, '\0');
        // A separate writer keeps the reader's cursor at 0 before the read.
        Util writer;
        writer.PutDouble(buf, 0, d);
        Util u;
        try {
            u.GetDate(buf, 0);
            ADD_FAILURE() << "no failure";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), 6);
        }
        // The failed read leaves the read cursor where it was.
        EXPECT_EQ(u.ReadPosition(), 0);
    }
}

// ---- variants ----

struct VariantCase {
    const char* name;
    QVariant value;
    QByteArray golden;
    QMetaType::Type readType;
};

TEST(UtilVariant, EveryKindAgainstHandWrittenBytes) {
    // Each golden sequence starts with the kind byte, followed by the value in the field encoding
    // tested above; true is the 16-bit value -1 (FF FF) and false is 0.
    const VariantCase cases[] = {
        {"empty", QVariant(), bytes({0}), QMetaType::UnknownType},
        {"int16", QVariant::fromValue(qint16(-2)), bytes({2, 0xFE, 0xFF}), QMetaType::Short},
        {"int32", QVariant(0x01020304), bytes({3, 4, 3, 2, 1}), QMetaType::Int},
        {"double", QVariant(1.5), bytes({5, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), QMetaType::Double},
        {"date", QVariant(at(1900, 1, 1)), bytes({7, 0, 0, 0, 0, 0, 0, 0, 0x40}), QMetaType::QDateTime},
        {"string", QVariant(QStringLiteral("ab")), bytes({8, 0x61, 0x62, 0}), QMetaType::QString},
        {"true", QVariant(true), bytes({11, 0xFF, 0xFF}), QMetaType::Bool},
        {"false", QVariant(false), bytes({11, 0, 0}), QMetaType::Bool},
        {"byte", QVariant::fromValue(quint8(0x7F)), bytes({17, 0x7F}), QMetaType::UChar},
        {"byte array", QVariant(bytes({1, 2, 3})), bytes({36, 1, 2, 3}), QMetaType::QByteArray},
        {"empty byte array", QVariant(QByteArray()), bytes({36}), QMetaType::QByteArray},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        Util u;
        QByteArray buf = filled(32);
        // Position -1 on a fresh Util starts at 0, and PutVariant advances pos by reference to
        // just past the value.
        int pos = -1;
        u.PutVariant(buf, pos, c.value);
        EXPECT_EQ(hex(buf.left(u.WriteLength())), hex(c.golden));
        EXPECT_EQ(pos, c.golden.size());

        int readPos = 0;
        const QVariant back = u.GetVariant(c.golden, readPos);
        // Reading must consume exactly the golden bytes, kind byte included.
        EXPECT_EQ(readPos, c.golden.size());
        EXPECT_EQ(back.typeId(), int(c.readType));
        // Dates are compared here by the day only.
        if (c.readType == QMetaType::QDateTime)
            EXPECT_EQ(back.toDateTime().date(), c.value.toDateTime().date());
        else
            EXPECT_EQ(back, c.value);
    }
}

TEST(UtilVariant, UnsignedValuesKeepTheirBits) {
    Util u;
    QByteArray buf(8, '\0');
    int pos = 0;
    // The quint32 0xFFFFFFFE goes out with the 32-bit integer kind and its bits unchanged; the
    // quint16 40000 likewise goes out as a 16-bit one, 40 9C.
    u.PutVariant(buf, pos, QVariant::fromValue(quint32(0xFFFFFFFE)));  // an address
    u.PutVariant(buf, pos, QVariant::fromValue(quint16(40000)));        // a port
    EXPECT_EQ(hex(buf), hex(bytes({3, 0xFE, 0xFF, 0xFF, 0xFF, 2, 0x40, 0x9C})));
}

TEST(UtilVariant, ByteArrayTakesEverythingToTheBufferEnd) {
    // Receivers size the array from the buffer: trailing bytes belong to the value.
    const QByteArray buf = bytes({8, 0x61, 0, 36, 9, 8, 7});
    Util u;
    int pos = 0;
    EXPECT_EQ(u.GetVariant(buf, pos).toString(), QStringLiteral("a"));
    EXPECT_EQ(u.GetVariant(buf, pos).toByteArray(), bytes({9, 8, 7}));
    // The string took bytes 0..2, so the byte array got 4..6 and the cursor ends at the buffer
    // size.
    EXPECT_EQ(pos, buf.size());
}

TEST(UtilVariant, ValuesFollowOneAnotherAtTheCursor) {
    Util u;
    QByteArray buf(64, '\0');
    int pos = 4;
    u.PutVariant(buf, pos, QVariant(7));
    // A 32-bit value is one kind byte plus four bytes, so starting from 4 the cursor moves to 9.
    EXPECT_EQ(pos, 9);
    pos = -1;
    u.PutVariant(buf, pos, QVariant(QStringLiteral("x")));
    // From 9, the text "x" takes a kind byte, one character and the terminator, ending at 12.
    EXPECT_EQ(pos, 12);
    int readPos = 4;
    EXPECT_EQ(u.GetVariant(buf, readPos), QVariant(7));
    // -1 continues after the first value, which was read at 4, so reading starts at 9.
    readPos = -1;
    EXPECT_EQ(u.GetVariant(buf, readPos), QVariant(QStringLiteral("x")));
    EXPECT_EQ(u.ReadPosition(), 12);
}

TEST(UtilVariant, UnknownOrTruncatedInputFailsAndLeavesTheCursor) {
    struct Case {
        const char* name;
        QByteArray buf;
        int number;
    };
    // Each case expects its own error number, and short input must fail instead of being read past
    // the end of the buffer.
    const Case cases[] = {
        {"unknown kind", bytes({99, 0, 0}), 13},
        {"int32 cut short", bytes({3, 1, 2}), 9},
        {"date cut short", bytes({7, 0, 0, 0}), 9},
        {"string kind at the end", bytes({8}), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Util u;
        int pos = 0;
        try {
            u.GetVariant(c.buf, pos);
            ADD_FAILURE() << "no failure";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), c.number);
        }
        // Both the caller's position and the read cursor stay at 0 after the failure.
        EXPECT_EQ(pos, 0);
        EXPECT_EQ(u.ReadPosition(), 0);
    }
}

TEST(UtilVariant, UnsupportedOrOversizedValueWritesNothing) {
    // A list type, a 64-bit value that does not fit in 32 bits, and a 40-character text in an
    // 8-byte buffer must all be refused.
    const QVariant values[] = {QVariant(QStringList{QStringLiteral("a")}),
                               QVariant::fromValue(qint64(1) << 40), QVariant(QString(40, QLatin1Char('x')))};
    for (const QVariant& v : values) {
        SCOPED_TRACE(v.typeName());
        Util u;
        QByteArray buf = filled(8);
        int pos = 0;
        EXPECT_THROW(u.PutVariant(buf, pos, v), platform::Error);
        // Not even the kind byte may be written before the failure.
        EXPECT_EQ(buf, filled(8));
        EXPECT_EQ(pos, 0);
        EXPECT_EQ(u.WriteLength(), 0);
    }
}

// ---- cursors ----

TEST(UtilCursor, MinusOneContinuesAndAbsolutePositionsMoveTheCursor) {
    Util u;
    QByteArray buf(32, '\0');
    u.PutInt32(buf, -1, 1);    // 0..3
    u.PutInt16(buf, 10, 2);    // 10..11, cursor to 12
    u.PutByte(buf, -1, 3);     // 12
    u.PutInt16(buf, 2, 0x0504);  // backwards: 2..3, cursor to 4
    u.PutByte(buf, -1, 6);     // 4
    // Bytes 5..9 were never written and keep the buffer's zeros.
    EXPECT_EQ(hex(buf.left(13)), hex(bytes({1, 0, 4, 5, 6, 0, 0, 0, 0, 0, 2, 0, 3})));
    EXPECT_EQ(u.WriteLength(), 13);  // the highest end, not the last one
}

TEST(UtilCursor, ReadAndWriteCursorsAreIndependent) {
    // A handler answers while its own packet is still being read.
    const QByteArray in = bytes({0x01, 0x00, 0x61, 0x00, 0x02, 0x00});
    QByteArray out(8, '\0');
    Util u;
    // Absolute position 0 sets only the read cursor; the write at 0 below does not move it.
    EXPECT_EQ(u.GetInt16(in, 0), 1);
    u.PutInt32(out, 0, 0x11223344);
    EXPECT_EQ(u.GetString(in, -1), QStringLiteral("a"));
    u.PutByte(out, -1, 0x55);
    EXPECT_EQ(u.GetInt16(in, -1), 2);
    // Worked numbers: the read cursor is 2 + 2 for "a" with its terminator + 2 = 6, and the write
    // cursor is 4 + 1 = 5.
    EXPECT_EQ(u.ReadPosition(), 6);
    EXPECT_EQ(u.WriteLength(), 5);
    EXPECT_EQ(hex(out.left(5)), hex(bytes({0x44, 0x33, 0x22, 0x11, 0x55})));
}

TEST(UtilCursor, ResetReturnsBothCursorsToTheStart) {
    Util u;
    QByteArray buf(8, '\0');
    u.PutInt32(buf, 2, 0x04030201);
    // Reading at absolute position 3 returns the second byte of the value written at 2.
    EXPECT_EQ(u.GetByte(buf, 3), 2);
    // Reset puts both cursors back to 0 without changing the buffer.
    u.Reset();
    EXPECT_EQ(u.WriteLength(), 0);
    EXPECT_EQ(u.ReadPosition(), 0);
    u.PutByte(buf, -1, 9);
    // Both -1 calls now start at 0 again.
    EXPECT_EQ(u.GetByte(buf, -1), 9);
    EXPECT_EQ(u.WriteLength(), 1);
}

TEST(UtilCursor, GetBytesCopiesCountOrTheRest) {
    const QByteArray buf = bytes({1, 2, 3, 4, 5});
    Util u;
    EXPECT_EQ(u.GetBytes(buf, 1, 2), bytes({2, 3}));
    // Count 0 takes the rest from the cursor, which stood at 3 after the first read.
    EXPECT_EQ(u.GetBytes(buf, -1, 0), bytes({4, 5}));
    EXPECT_EQ(u.ReadPosition(), 5);
    // At the end of the buffer, count 0 yields an empty array instead of an error.
    EXPECT_EQ(u.GetBytes(buf, -1, 0), QByteArray());  // at the end: nothing left
}

TEST(UtilCursor, PutBytesMayCopyWithinTheSameBuffer) {
    QByteArray buf = bytes({1, 2, 3, 4, 5, 0});
    Util u;
    // Source and destination are the same buffer and overlap, and the result must be as if the
    // five bytes from 0 were read before any were written at 1.
    u.PutBytes(buf, buf, 1, 0, 5);
    EXPECT_EQ(buf, bytes({1, 1, 2, 3, 4, 5}));
}

// ---- bounds ----

TEST(UtilBounds, AccessBeyondTheBufferThrowsAndTouchesNothing) {
    using Step = std::function<void(Util&, QByteArray&)>;
    struct Case {
        const char* name;
        Step step;
    };
    // Each step works on a 4-byte buffer of 0xEE and either overruns the buffer or the source, or
    // passes a position below -1.
    const Case cases[] = {
        {"byte at the end", [](Util& u, QByteArray& b) { u.PutByte(b, 4, 1); }},
        {"int32 over the end", [](Util& u, QByteArray& b) { u.PutInt32(b, 1, 1); }},
        {"int16 at the cursor past the end",
         [](Util& u, QByteArray& b) { u.PutInt16(b, 3, 1); }},
        {"double into a short buffer", [](Util& u, QByteArray& b) { u.PutDouble(b, 0, 1.0); }},
        {"text whose zero byte does not fit", [](Util& u, QByteArray& b) { u.PutString(b, 0, QStringLiteral("abcd")); }},
        {"bytes over the end", [](Util& u, QByteArray& b) { u.PutBytes(b, bytes({1, 2, 3}), 2); }},
        {"count beyond the source", [](Util& u, QByteArray& b) { u.PutBytes(b, bytes({1, 2}), 0, 1, 2); }},
        {"first index beyond the source", [](Util& u, QByteArray& b) { u.PutBytes(b, bytes({1, 2}), 0, 3); }},
        {"position below -1", [](Util& u, QByteArray& b) { u.PutByte(b, -2, 1); }},
        {"read byte at the end", [](Util& u, QByteArray& b) { u.GetByte(b, 4); }},
        {"read int32 over the end", [](Util& u, QByteArray& b) { u.GetInt32(b, 2); }},
        {"read int16 at the last byte", [](Util& u, QByteArray& b) { u.GetInt16(b, 3); }},
        {"read text at the end", [](Util& u, QByteArray& b) { u.GetString(b, 4); }},
        {"read more bytes than there are", [](Util& u, QByteArray& b) { u.GetBytes(b, 1, 4); }},
        {"read from far away", [](Util& u, QByteArray& b) { u.GetByte(b, std::numeric_limits<int>::max()); }},
        {"write to far away",
         [](Util& u, QByteArray& b) { u.PutInt32(b, std::numeric_limits<int>::max() - 1, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Util u;
        QByteArray buf = filled(4);
        expectOutOfRange([&] { c.step(u, buf); });
        // Nothing may be written and neither cursor may move, even for the position near INT_MAX,
        // where adding the field width would overflow int.
        EXPECT_EQ(buf, filled(4));
        EXPECT_EQ(u.WriteLength(), 0);
        EXPECT_EQ(u.ReadPosition(), 0);
    }
}

TEST(UtilBounds, CursorAtTheEndCannotWriteFurther) {
    Util u;
    QByteArray buf(4, '\0');
    // The int32 fills the whole buffer, leaving the write cursor at 4, the buffer size.
    u.PutInt32(buf, -1, 7);
    expectOutOfRange([&] { u.PutByte(buf, -1, 1); });
    // The refused byte leaves the written length at 4.
    EXPECT_EQ(u.WriteLength(), 4);
}

// ---- addresses ----

TEST(UtilAddress, TextAndSocketOrderValues) {
    // Worked example: 0x0100007F has 7F in its lowest byte, and that byte becomes the first number
    // of the text, giving 127.0.0.1.
    EXPECT_EQ(Util::IPToText(0x0100007Fu), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Util::IPToText(0x04030201u), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(Util::IPToText(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(Util::TextToIP(QStringLiteral("1.2.3.4")), 0x04030201u);
    EXPECT_EQ(Util::TextToIP(QStringLiteral("255.255.255.255")), 0xFFFFFFFFu);
    // Any text that is not exactly four dot-separated decimal numbers from 0 to 255, with nothing
    // around them, gives 0; names are not looked up.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "a.b.c.d", "1..3.4", " 1.2.3.4", "1.2.3.-4",
                            "host.example"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Util::TextToIP(QString::fromLatin1(bad)), 0u);
    }
}

TEST(UtilAddress, PortToNetSwapsTheTwoBytes) {
    // 12890 is 0x325A, so swapping the two bytes gives 0x5A32.
    EXPECT_EQ(Util::PortToNet(12890), 0x5A32);
    EXPECT_EQ(Util::PortToNet(80), 0x5000);
    EXPECT_EQ(Util::PortToNet(0xFF01), 0x01FF);
    EXPECT_EQ(Util::PortToNet(-1), 0xFFFF);  // a port above 32767 held as a signed 16-bit value
    // 65536 does not fit in 16 bits, so the call throws rather than truncating it.
    EXPECT_THROW(Util::PortToNet(65536), platform::Error);
}

TEST(UtilAddress, LocalAddressCanBeOverridden) {
    Util::SetLocalIPOverride(0x0A00000Au);
    // While the override is set, GetLocalIP returns it unchanged.
    EXPECT_EQ(Util::GetLocalIP(1), 0x0A00000Au);
    // Clearing the override goes back to the host's own address.
    Util::SetLocalIPOverride(std::nullopt);
    const quint32 ip = Util::GetLocalIP(1);
    // Either a non-loopback interface address or, without one, 127.0.0.1.
    EXPECT_TRUE(ip == 0x0100007Fu || (ip & 0xFF) != 127) << Util::IPToText(ip).toStdString();
    EXPECT_NE(ip, 0u);
}

// ---- host lookups ----

class Resolver : public QObject {
    Q_OBJECT
public:
    // The call counter is shared, so a test can still read it after this Resolver has been
    // destroyed.
    explicit Resolver(std::shared_ptr<int> calls = std::make_shared<int>(0)) : m_calls(std::move(calls)) {}
    // Q_INVOKABLE makes the member reachable by name through Qt's meta-object system; each call
    // records the latest answer.
    Q_INVOKABLE void HostResolved(QString Name, quint32 IP) {
        ++*m_calls;
        name = Name;
        ip = IP;
    }
    int calls() const { return *m_calls; }
    QString name;
    quint32 ip = 0;

private:
    std::shared_ptr<int> m_calls;
};

constexpr int kLookupWaitMs = 30000;

TEST(UtilLookup, BlockingLookupPassesDottedTextAndFindsLocalhost) {
    // Dotted text is converted directly, while empty text and a name that cannot be resolved both
    // give 0.
    EXPECT_EQ(Util::ResolveHost(QStringLiteral("10.1.2.3")), 0x0302010Au);
    EXPECT_EQ(Util::ResolveHost(QStringLiteral("localhost")), 0x0100007Fu);
    EXPECT_EQ(Util::ResolveHost(QString()), 0u);
    EXPECT_EQ(Util::ResolveHost(QStringLiteral("no-such-host.invalid")), 0u);
}

TEST(UtilLookup, DottedTextIsAnsweredLaterWithoutALookup) {
    Resolver r;
    Util::ResolveHostAsync(QStringLiteral("10.1.2.3"), &r);
    // The answer must arrive later while the test waits, not from within ResolveHostAsync.
    EXPECT_EQ(r.calls(), 0);  // never inside the call itself
    ASSERT_TRUE(testing_support::waitUntil([&] { return r.calls() > 0; }, kLookupWaitMs));
    EXPECT_EQ(r.name, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(r.ip, 0x0302010Au);
    testing_support::runFor(50);
    // A further wait shows that the answer is delivered only once.
    EXPECT_EQ(r.calls(), 1);
}

TEST(UtilLookup, NameLookupGivesTheNameAndItsAddress) {
    Resolver r;
    Util::ResolveHostAsync(QStringLiteral("localhost"), &r);
    ASSERT_TRUE(testing_support::waitUntil([&] { return r.calls() > 0; }, kLookupWaitMs));
    EXPECT_EQ(r.name, QStringLiteral("localhost"));
    EXPECT_EQ(r.ip, 0x0100007Fu);
}

TEST(UtilLookup, FailedLookupAnswersError) {
    Resolver r;
    Util::ResolveHostAsync(QStringLiteral("no-such-host.invalid"), &r);
    ASSERT_TRUE(testing_support::waitUntil([&] { return r.calls() > 0; }, kLookupWaitMs));
    // A failed lookup answers with the name "error" and address 0.
    EXPECT_EQ(r.name, QStringLiteral("error"));
    EXPECT_EQ(r.ip, 0u);
}

TEST(UtilLookup, TargetDestroyedBeforeTheAnswerIsNeverCalled) {
    auto calls = std::make_shared<int>(0);
    Resolver witness;  // a live target whose answer marks the end of the lookups
    {
        // doomed shares the calls counter, so the count can be checked after doomed is gone.
        auto doomed = std::make_unique<Resolver>(calls);
        Util::ResolveHostAsync(QStringLiteral("10.1.2.3"), doomed.get());
        Util::ResolveHostAsync(QStringLiteral("localhost"), doomed.get());
    }
    // doomed was destroyed before either of its answers could arrive; the witness lookup, queued
    // after them, marks when the earlier ones have had their chance.
    Util::ResolveHostAsync(QStringLiteral("localhost"), &witness);
    ASSERT_TRUE(testing_support::waitUntil([&] { return witness.calls() > 0; }, kLookupWaitMs));
    testing_support::runFor(100);
    // The destroyed target must not have been called by either pending answer.
    EXPECT_EQ(*calls, 0);
}

TEST(UtilLookup, MissingOrUnsuitableTargetIsLeftAlone) {
    QObject plain;  // no HostResolved member: the answer is only logged
    Resolver witness;
    Util::ResolveHostAsync(QStringLiteral("10.1.2.3"), &plain);
    // A null target must be accepted without failing.
    Util::ResolveHostAsync(QStringLiteral("10.1.2.3"), nullptr);
    Util::ResolveHostAsync(QStringLiteral("10.1.2.4"), &witness);
    ASSERT_TRUE(testing_support::waitUntil([&] { return witness.calls() > 0; }, kLookupWaitMs));
    EXPECT_EQ(witness.ip, 0x0402010Au);
}

}  // namespace

#include "util_test.moc"
