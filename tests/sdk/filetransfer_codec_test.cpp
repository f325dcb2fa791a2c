// The byte layouts of the channel "SecureFileTransfer": the offer and its two
// answers, as built and as read back.
#include "platform/Error.h"
#include "sdk/session/FileTransferPayloads.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Builds a key of kKeyLength bytes with a fixed non-zero pattern, so a key that is shifted or cut
// short shows up in the byte comparison.
QByteArray key128() {
    QByteArray key(FileTransferChannel::kKeyLength, '\0');
    for (int i = 0; i < key.size(); ++i) key[i] = char(i * 7 + 1);
    return key;
}

FileOffer sampleOffer() {
    FileOffer o;
    o.fileName = QStringLiteral("a.txt");
    o.fileSize = 10;
    o.transferId = QStringLiteral("1234");
    o.key = key128();
    o.senderAddress = QStringLiteral("10.0.0.5");
    return o;
}

TEST(FileTransferCodec, OfferBytesAndRoundTrip) {
    const QByteArray bytes = sampleOffer().build();
    // The expected bytes are written by hand around the key; fromHex skips the spaces, which only
    // group the fields for reading.
    const QByteArray expected = QByteArray::fromHex("612e74787400 0a000000 3132333400") + key128() +
                                QByteArray::fromHex("31302e302e302e3500");
    EXPECT_EQ(bytes, expected);

    const FileOffer back = FileOffer::parse(bytes);
    EXPECT_EQ(back.fileName, QStringLiteral("a.txt"));
    EXPECT_EQ(back.fileSize, 10);
    EXPECT_EQ(back.transferId, QStringLiteral("1234"));
    EXPECT_EQ(back.key, key128());
    EXPECT_EQ(back.senderAddress, QStringLiteral("10.0.0.5"));

    // Names are UTF-8 on the wire; a negative size is carried as it is.
    FileOffer wide = sampleOffer();
    wide.fileName = QStringLiteral("año €.txt");
    wide.fileSize = -2;
    // A non-ASCII name comes back equal only if build and parse use the same encoding; the
    // negative size checks that the field keeps its sign.
    const FileOffer wideBack = FileOffer::parse(wide.build());
    EXPECT_EQ(wideBack.fileName, wide.fileName);
    EXPECT_EQ(wideBack.fileSize, -2);
}

TEST(FileTransferCodec, AnswerBytes) {
    FileRefusal refusal;
    refusal.transferId = QStringLiteral("1234");
    // A refusal carries only the id.
    EXPECT_EQ(refusal.build(), QByteArray::fromHex("3132333400"));
    EXPECT_EQ(FileRefusal::parse(refusal.build()).transferId, QStringLiteral("1234"));

    FileAcceptance acceptance;
    acceptance.transferId = QStringLiteral("1234");
    acceptance.receiverAddress = QStringLiteral("192.168.0.10");
    EXPECT_EQ(acceptance.build(), QByteArray::fromHex("3132333400 3139322e3136382e302e313000"));
    const FileAcceptance back = FileAcceptance::parse(acceptance.build());
    EXPECT_EQ(back.transferId, QStringLiteral("1234"));
    EXPECT_EQ(back.receiverAddress, QStringLiteral("192.168.0.10"));
}

TEST(FileTransferCodec, AnOfferCutShortAnywhereBeforeItsAddressFailsToParse) {
    const QByteArray whole = sampleOffer().build();
    // addressStart is where the address begins: the total size minus the address and its one
    // trailing byte. The loop then tries every prefix that holds no address byte.
    const int addressStart = int(whole.size()) - int(QByteArrayLiteral("10.0.0.5").size()) - 1;
    for (int length = 0; length <= addressStart; ++length) {
        SCOPED_TRACE(length);
        EXPECT_THROW(FileOffer::parse(whole.left(length)), platform::Error);
    }
    // An acceptance without the address is cut short as well.
    EXPECT_THROW(FileAcceptance::parse(QByteArray::fromHex("3132333400")), platform::Error);
    // Even the shortest answer rejects empty input.
    EXPECT_THROW(FileRefusal::parse(QByteArray()), platform::Error);
}

TEST(FileTransferCodec, BuildingRefusesAWrongKeyAndAnIdThatCannotBeAnswered) {
    // Lengths 0, 127 and 129 sit around the one accepted length, so build must check the key
    // length exactly.
    for (const int length : {0, 127, 129}) {
        FileOffer o = sampleOffer();
        o.key = QByteArray(length, 'k');
        EXPECT_THROW(o.build(), platform::Error) << length;
    }
    // An acceptance carries the id and an address of up to 16 bytes in 101 bytes.
    const QString longest(FileTransferChannel::kAnswerCapacity - FileTransferChannel::kMaxAddressBytes - 1,
                          QLatin1Char('9'));
    // longest is the capacity minus the largest address minus one byte; these two checks pin that
    // limit from both sides.
    EXPECT_TRUE(FileTransferChannel::Answerable(longest));
    EXPECT_FALSE(FileTransferChannel::Answerable(longest + QLatin1Char('9')));
    FileAcceptance fits;
    fits.transferId = longest;
    fits.receiverAddress = QStringLiteral("255.255.255.255");
    // With the longest id and the widest dotted address, the acceptance fills kAnswerCapacity
    // exactly; adding one more id character makes build throw.
    EXPECT_EQ(fits.build().size(), FileTransferChannel::kAnswerCapacity);
    fits.transferId += QLatin1Char('9');
    EXPECT_THROW(fits.build(), platform::Error);
}

}  // namespace
