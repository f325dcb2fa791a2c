// TCP framing: the writers' bytes and the incremental reader.
#include "transport/TcpFrame.h"
#include "transport/TcpFrameReader.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

using Pelorin::TcpFrame;
using Pelorin::TcpFrameReader;

TEST(TcpFrame, ClientFrames) {
    struct Case {
        int cmd;
        QByteArray data;
        const char* bytes;
    } cases[] = {
        {0, {}, "010000"},                  // pre-login: 3 bytes
        {1, {}, "010001"},                  // empty data: [length 1][command]
        {100, "ab", "03006461" "62"},
        {25, TcpFrame::reconnectData(0x1234), "030019" "3412"},
        {0x164, "z", "020064" "7a"},         // only the low 8 bits of the command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // toHex gives lowercase digits, so every expected string is written in lowercase
        // hexadecimal.
        EXPECT_EQ(TcpFrame::clientFrame(c.cmd, c.data).toHex(), QByteArray(c.bytes));
    }
    // A keep-alive is only a length field of ffff, which the reader later reports as a frame of
    // length -1.
    EXPECT_EQ(TcpFrame::keepAlive().toHex(), QByteArray("ffff"));
    // The length field counts the command byte as well, so kMaxDataBytes of data gives ff7f,
    // 32767, the largest positive signed 16-bit value; one more byte makes clientFrame throw.
    EXPECT_EQ(TcpFrame::clientFrame(100, QByteArray(TcpFrame::kMaxDataBytes, 'x')).left(2).toHex(), QByteArray("ff7f"));
    EXPECT_THROW(TcpFrame::clientFrame(100, QByteArray(TcpFrame::kMaxDataBytes + 1, 'x')), platform::Error);
}

// Login frame data as the expected bytes lay it out: the target IP as 4 little-endian bytes, the
// backup domain with a zero terminator, three little-endian 16-bit constants (5001 = 0x1389 gives
// 8913, 9210 = 0x23fa gives fa23), then the login packet as it is; parseLoginFrameData reads the
// same fields back.
TEST(TcpFrame, LoginFrameData) {
    const QByteArray data = TcpFrame::loginFrameData(0x0100007F, QStringLiteral("bk"), "PKT");
    EXPECT_EQ(data.toHex(), QByteArray("7f000001" "626b00" "8913" "8a13" "fa23" "504b54"));
    const auto f = TcpFrame::parseLoginFrameData(data);
    EXPECT_EQ(f.targetIP, 0x0100007Fu);
    EXPECT_EQ(f.backupDomain, QStringLiteral("bk"));
    EXPECT_EQ(f.constant1, 5001);
    EXPECT_EQ(f.constant2, 5002);
    EXPECT_EQ(f.constant3, 9210);
    EXPECT_EQ(f.loginPacket, QByteArray("PKT"));
    // Input that stops after the domain text, with no terminator and no constants, throws
    // platform::Error instead of being read short.
    EXPECT_THROW(TcpFrame::parseLoginFrameData(QByteArray::fromHex("7f000001626b")), platform::Error);
    // A packet of kLoginFrameCapacity bytes leaves no room for the fields before it, so building
    // throws.
    EXPECT_THROW(TcpFrame::loginFrameData(1, QString(), QByteArray(TcpFrame::kLoginFrameCapacity, 'x')),
                 platform::Error);
}

// Server frames have no command byte: the length counts only the payload, so "abc" gives 0300 and
// an empty payload gives 0000.
TEST(TcpFrame, ServerFrames) {
    EXPECT_EQ(TcpFrame::serverFrame("abc").toHex(), QByteArray("0300616263"));
    EXPECT_EQ(TcpFrame::serverFrame({}).toHex(), QByteArray("0000"));
    // preLoginAnswer writes the port little-endian as a 2-byte payload, and parseReconnectData
    // reads 3412 back as 0x1234.
    EXPECT_EQ(TcpFrame::preLoginAnswer(0x3039).toHex(), QByteArray("02003930"));
    EXPECT_EQ(TcpFrame::reconnectReply().toHex(), QByteArray("01001a"));
    EXPECT_EQ(TcpFrame::parseReconnectData(QByteArray::fromHex("3412")), 0x1234);
    // A payload of 32768 bytes does not fit the signed 16-bit length, so serverFrame throws.
    EXPECT_THROW(TcpFrame::serverFrame(QByteArray(32768, 'x')), platform::Error);
}

namespace {

// Flattens frames so a whole stream can be compared as one list: a frame with a positive length
// gives its payload, and any other frame gives its length as decimal text, so a keep-alive gives
// "-1".
QList<QByteArray> payloads(const QList<TcpFrameReader::Frame>& frames) {
    QList<QByteArray> out;
    for (const auto& f : frames) out << (f.length > 0 ? f.payload : QByteArray::number(f.length));
    return out;
}

}  // namespace

TEST(TcpFrameReader, SplitAndJoinedFrames) {
    const QByteArray stream = TcpFrame::serverFrame("first") + TcpFrame::serverFrame("second!") +
                              TcpFrame::serverFrame("x");
    const QList<QByteArray> expected{"first", "second!", "x"};
    // All at once, one byte at a time, and in odd chunks: the same frames.
    for (int chunk : {int(stream.size()), 1, 3, 8}) {
        SCOPED_TRACE(chunk);
        TcpFrameReader reader;
        QList<QByteArray> got;
        // mid clamps the last chunk to the bytes that remain, so the stream size need not be a
        // multiple of chunk; the frames that each feed completes are appended in order.
        for (int at = 0; at < stream.size(); at += chunk) got << payloads(reader.feed(stream.mid(at, chunk)));
        EXPECT_EQ(got, expected);
        // After the last whole frame, no partial frame is held and the reader waits for a 2-byte
        // length field again.
        EXPECT_FALSE(reader.inFrame());
        EXPECT_EQ(reader.wanted(), 2);
    }
}

// 0000 is length 0, ffff is -1 and 0080 reads as 0x8000, -32768; each is reported with no payload
// taken, and the next length field is read right after it, so "after" still arrives.
TEST(TcpFrameReader, NonPositiveLengthsNeitherStopNorBlock) {
    TcpFrameReader reader;
    const QByteArray stream = QByteArray::fromHex("0000") + TcpFrame::keepAlive() + QByteArray::fromHex("0080") +
                              TcpFrame::serverFrame("after");
    EXPECT_EQ(payloads(reader.feed(stream)), (QList<QByteArray>{"0", "-1", "-32768", "after"}));
}

TEST(TcpFrameReader, StepsAndReset) {
    TcpFrameReader reader;
    // One byte of the length field gives no frame, and one more byte is wanted.
    EXPECT_TRUE(reader.feed(QByteArray::fromHex("05")).isEmpty());
    EXPECT_EQ(reader.wanted(), 1);
    // 00 completes length 5, and "ab" gives 2 of the 5 payload bytes, which leaves 3 wanted.
    EXPECT_TRUE(reader.feed(QByteArray::fromHex("00") + "ab").isEmpty());
    EXPECT_TRUE(reader.inFrame());
    EXPECT_EQ(reader.length(), 5);
    EXPECT_EQ(reader.received(), 2);
    EXPECT_EQ(reader.wanted(), 3);
    // reset drops the half-read frame, so the next bytes are read as a new length field.
    reader.reset();
    EXPECT_FALSE(reader.inFrame());
    EXPECT_EQ(payloads(reader.feed(TcpFrame::serverFrame("new"))), QList<QByteArray>{"new"});
}

// Fed with a handler, a frame that lies whole in the bytes is handed as a view into
// them (no copy), one split over feeds is gathered; false from the handler stops.
TEST(TcpFrameReader, HandlerGetsViewsOfWholeFramesAndCanStop) {
    const QByteArray stream = TcpFrame::serverFrame("first") + TcpFrame::keepAlive() + TcpFrame::serverFrame("second!");
    for (int cut : {int(stream.size()), 1, 4, 9}) {
        SCOPED_TRACE(cut);
        TcpFrameReader reader;
        QList<QByteArray> got;
        int views = 0;
        for (const QByteArray& part : {stream.left(cut), stream.mid(cut)}) {
            reader.feed(QByteArrayView(part), [&](const TcpFrameReader::FrameView& frame) {
                got << (frame.length > 0 ? frame.payload.toByteArray() : QByteArray::number(frame.length));
                // A payload counts as a view when its whole pointer range lies inside the buffer
                // of the part just fed.
                if (frame.length > 0 && frame.payload.data() >= part.constData() &&
                    frame.payload.data() + frame.payload.size() <= part.constData() + part.size())
                    ++views;
                return true;
            });
        }
        EXPECT_EQ(got, (QList<QByteArray>{"first", "-1", "second!"}));
        // Cut inside "first" (4), only "second!" lies whole in one part; a cut length
        // field (1) leaves the payload after it whole.
        EXPECT_EQ(views, cut == 4 ? 1 : 2);
    }
    // With the whole stream in a single feed, the handler's false after "first" means neither the
    // keep-alive nor "second!" is handed on.
    TcpFrameReader reader;
    QList<QByteArray> got;
    reader.feed(QByteArrayView(stream), [&](const TcpFrameReader::FrameView& frame) {
        got << frame.payload.toByteArray();
        return false;
    });
    EXPECT_EQ(got, QList<QByteArray>{"first"});
}
