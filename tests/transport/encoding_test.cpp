/*
 * Checks the transport's Base64 codec against fixed texts and round trips. It covers padded
 * encoding, decoding of every length and byte value, the inputs decoding rejects or lets through,
 * and the CRLF line breaking of Span and its undoing by Unspan. Each helper builds a fresh
 * Encoding for each call, so no state carries from one case to the next. A DialogRecorder catches
 * reported errors, which lets a test tell a raised dialog from a plain failure flag.
 */
#include "transport/Encoding.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using Pelorin::Encoding;

namespace {

QByteArray encode(const QByteArray& in) {
    Encoding codec;
    QByteArray out;
    codec.EncodeB64(in, out);
    return out;
}

struct Decoded {
    QByteArray bytes;
    bool ok;
};

Decoded decode(const QByteArray& in) {
    Encoding codec;
    // Output starts as "untouched" and ok as true, so a case can tell whether DecodeB64 set either
    // of them.
    Decoded d{QByteArray("untouched"), true};
    codec.DecodeB64(in, d.bytes, d.ok);
    return d;
}

TEST(Encoding, EncodesAsStandardBase64WithPadding) {
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},  {"foobar", "Zm9vYmFy"},
        {QByteArray("\x00", 1), "AA=="},
        {QByteArray("\xfb\xff\xbf", 3), "+/+/"},
        {QByteArray("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f", 12), "ABCDEFGHIJKLMNOP"},
    };
    // Each three input bytes become four characters, and one or two leftover bytes end with "=="
    // or "=": "fo" (two bytes) gives "Zm8=". The last two cases reach the "+" and "/" characters
    // and the first sixteen letters.
    for (const auto& c : cases) EXPECT_EQ(encode(c.in), c.out) << c.in.toHex().toStdString();
}

TEST(Encoding, EncodingAnEmptyInputIsReported) {
    testing_support::DialogRecorder recorder;
    Encoding codec;
    QByteArray out("old");
    codec.EncodeB64(QByteArray(), out);
    // An empty input is reported through exactly one dialog naming EncodeB64, rather than just
    // leaving an empty result.
    ASSERT_EQ(recorder.texts().size(), 1);
    EXPECT_TRUE(recorder.texts().first().startsWith(QStringLiteral("Error en: Encoding.EncodeB64(")));
}

TEST(Encoding, DecodingGivesEveryLengthBack) {
    QByteArray data;
    for (int n = 1; n <= 64; ++n) {
        // (n * 67 + 13) & 0xFF varies the appended byte (n = 1 gives 80, n = 2 gives 147), and the
        // growing buffer covers lengths 1 to 64, so each remainder of length modulo three is hit
        // many times.
        data.append(char((n * 67 + 13) & 0xFF));
        const Decoded d = decode(encode(data));
        EXPECT_TRUE(d.ok) << n;
        EXPECT_EQ(d.bytes, data) << n;
    }
    // Each single byte value encodes to one padded group and must decode back to itself.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(decode(encode(QByteArray(1, char(b)))).bytes, QByteArray(1, char(b)));
}

TEST(Encoding, DecodingFailsCleanly) {
    testing_support::DialogRecorder recorder;
    const struct {
        const char* label;
        QByteArray in;
    } cases[] = {
        {"empty input", QByteArray()},
        {"five bytes", "Zm9vY"},
        {"three bytes", "Zm9"},
        {"one byte", "Z"},
        {"padding alone", "="},
        {"group and a half with padding", "AAAA=="},  // sized for two bytes, yields three
        {"group and three quarters", "AAAA=A="},
    };
    for (const auto& c : cases) EXPECT_FALSE(decode(c.in).ok) << c.label;
    // These failures show only through the flag: no dialog request is raised, unlike the empty
    // input to EncodeB64.
    EXPECT_TRUE(recorder.requests().isEmpty());
}

TEST(Encoding, EveryByteValueDecodesWithoutReadingOutsideTheTable) {
    // Codes 234 and above have no table entry and fail; every other code is looked up,
    // whatever group position it takes.
    for (int code = 0; code < 256; ++code) {
        for (int at = 0; at < 4; ++at) {
            QByteArray in("QUJD");
            // "QUJD" is a valid group, and one position at a time is replaced by each byte value,
            // so every code is checked at every position against the 234 boundary.
            in[at] = char(code);
            const Decoded d = decode(in);
            EXPECT_EQ(d.ok, code < 234) << code << " at " << at;
        }
    }
}

TEST(Encoding, DecodingToleratesWhatTheFormatAllows) {
    const struct {
        const char* label;
        QByteArray in;
        bool ok;
        QByteArray out;
    } cases[] = {
        {"character outside the alphabet", "Zm 9", true, QByteArray()},
        {"padding stops decoding; the rest stays zero", "Zg==Zm9v", true, QByteArray("f\0\0\0\0\0", 6)},
        {"third value padding", "Zg=A", true, QByteArray("f\0\0", 3)},
        {"fourth value padding", "Zm8=", true, "fo"},
    };
    for (const auto& c : cases) {
        const Decoded d = decode(c.in);
        EXPECT_EQ(d.ok, c.ok) << c.label;
        // A null expected output means only the flag is checked for that case.
        if (!c.out.isNull()) {
            EXPECT_EQ(d.bytes, c.out) << c.label;
        }
    }
}

TEST(Encoding, Str2ByteArrayGivesTheTextsBytes) {
    Encoding codec;
    QByteArray out;
    codec.Str2ByteArray(QStringLiteral("Zm9v+/=="), out);
    // The characters are copied as bytes, not decoded.
    EXPECT_EQ(out, QByteArray("Zm9v+/=="));
    codec.Str2ByteArray(QString(), out);
    EXPECT_TRUE(out.isEmpty());
}

TEST(Encoding, SpanBreaksCompleteLines) {
    const struct {
        int length;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {4, "abcdefghij", "abcd\r\nefgh\r\nij"},
        {4, "abcdefgh", "abcd\r\nefgh\r\n"},
        {4, "abc", "abc"},
        {1, "ab", "a\r\nb\r\n"},
        {4, "", ""},
    };
    Encoding codec;
    for (const auto& c : cases) {
        QByteArray out;
        // Span adds CRLF after each full line of length bytes. A shorter tail gets none, and an
        // exact multiple ends with CRLF.
        codec.Span(c.length, c.in, out);
        EXPECT_EQ(out, c.out) << c.in.toStdString() << " / " << c.length;
    }
}

TEST(Encoding, SpanWithoutAPositiveLineLengthIsReported) {
    testing_support::DialogRecorder recorder;
    Encoding codec;
    QByteArray out;
    // A zero and a negative line length each raise their own dialog.
    codec.Span(0, "abc", out);
    codec.Span(-2, "abc", out);
    ASSERT_EQ(recorder.texts().size(), 2);
    for (const QString& t : recorder.texts()) EXPECT_TRUE(t.startsWith(QStringLiteral("Error en: Encoding.Span("))) << t.toStdString();
}

TEST(Encoding, UnspanRemovesOnlyCrLfPairs) {
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"ab\r\ncd", "abcd"},
        {"ab\ncd", "ab\ncd"},
        {"ab\rcd", "ab\rcd"},
        {"\r\r\n\n", "\r\n"},
        {"\r\n\r\n", ""},
        {QByteArray("\x00\xff\r\n", 4), QByteArray("\x00\xff", 2)},
    };
    Encoding codec;
    for (const auto& c : cases) {
        QByteArray out;
        // Only the pair CR LF is removed, and a lone CR or LF stays, so "\r\r\n\n" loses its
        // middle pair and leaves "\r\n".
        codec.Unspan(c.in, out);
        EXPECT_EQ(out, c.out) << c.in.toHex().toStdString();
    }
}

TEST(Encoding, SpanThenUnspanThenDecodeGivesTheData) {
    const QByteArray data = QByteArray(200, 'x') + QByteArray("\x01\x02\xfe", 3);
    Encoding codec;
    QByteArray text, lines, joined;
    codec.EncodeB64(data, text);
    // 203 bytes encode to 272 characters, so at 76 per line the output has three full lines and a
    // 44-character tail.
    codec.Span(76, text, lines);
    codec.Unspan(lines, joined);
    const Decoded d = decode(joined);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.bytes, data);
}

}  // namespace
