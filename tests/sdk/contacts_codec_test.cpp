// Byte layouts of the contact-list, search and user commands and the record
// texts of listed contacts, against golden bytes.
#include "platform/Error.h"
#include "sdk/codec/ContactListParams.h"
#include "sdk/codec/ContactRecord.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/codec/SearchParams.h"
#include "sdk/codec/UserParams.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Spaces in golden text only group the fields for reading and are removed before decoding.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
// Comparing spaced hex strings makes a failing assertion show readable bytes.
std::string hexOf(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

template <typename F>
int failureNumber(F&& call) {
    try {
        call();
    } catch (const platform::Error& e) {
        return e.number();
    }
    return 0;
}

TEST(ContactListParams, ItemsAfterTheParentAndTheCount) {
    const QList<ContactListItem> items{{103, 5, QStringLiteral("Amigos")}, {101, -2, QString()}};
    const QByteArray bytes = ContactListParams::build(77, items);
    // A 32-bit parent id and a 16-bit count come first, then each item as a 16-bit type, a 32-bit
    // id and a zero-terminated text, all little-endian. For example, 77 is 4d000000, a count of 2
    // is 0200, type 103 is 6700 and -2 is feffffff. An empty text is a lone zero byte.
    EXPECT_EQ(hexOf(bytes), hexOf(hex("4d000000 0200 6700 05000000 416d69676f7300 6500 feffffff 00")));
    const ContactListParams back = ContactListParams::parse(bytes);
    EXPECT_EQ(back.parentId, 77);
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.items, items);
    // requestList is four zero bytes.
    EXPECT_EQ(hexOf(ContactListParams::requestList()), hexOf(hex("00000000")));
}

TEST(ContactListParams, ShortPacketsKeepTheWholeItemsReadBeforeTheGap) {
    // A declared count above what is present, a zero count or a negative count is not an error;
    // only a field cut in the middle fails.
    const struct {
        const char* name;
        const char* bytes;
        int items;
        bool fails;
    } cases[] = {
        {"count larger than the items present ends at the packet's end", "4d000000 0500 6700 05000000 4100", 1, false},
        {"count zero reads nothing", "4d000000 0000 6700 05000000 4100", 0, false},
        {"negative count reads nothing", "4d000000 ffff 6700 05000000 4100", 0, false},
        {"an id cut short fails after the first item", "4d000000 0200 6700 05000000 4100 6500 0500", 1, true},
        {"a header cut short fails with no item", "4d000000 02", 0, true},
        {"a text without its zero byte ends the packet", "4d000000 0100 6700 05000000 4142", 1, false},
    };
    for (const auto& c : cases) {
        ContactListParams out;
        // readInto returns the failure instead of throwing and keeps every item read in full
        // before it, so out holds partial data even when failure is set.
        const std::exception_ptr failure = ContactListParams::readInto(hex(c.bytes), out);
        EXPECT_EQ(out.items.size(), c.items) << c.name;
        EXPECT_EQ(bool(failure), c.fails) << c.name;
    }
}

TEST(ObjectParams, GoldenBytesBothWays) {
    AddObjectParams add;
    add.parentId = 5;
    add.type = 101;
    add.id = 77;
    add.text = QStringLiteral("Bob");
    // Parent id, 16-bit type, id, then text: 5, 101, 77, 'Bob'.
    EXPECT_EQ(hexOf(add.build()), hexOf(hex("05000000 6500 4d000000 426f6200")));
    const AddObjectParams addBack = AddObjectParams::parse(add.build());
    EXPECT_EQ(addBack.parentId, 5);
    EXPECT_EQ(addBack.type, 101);
    EXPECT_EQ(addBack.id, 77);
    EXPECT_EQ(addBack.text, QStringLiteral("Bob"));

    ObjectRefParams ref{5, 103, 9};
    EXPECT_EQ(hexOf(ref.build()), hexOf(hex("05000000 6700 09000000")));
    // Ids are signed, so f6ffffff reads back as -10.
    const ObjectRefParams refBack = ObjectRefParams::parse(hex("f6ffffff 6500 4d000000"));
    EXPECT_EQ(refBack.parentId, -10);
    EXPECT_EQ(refBack.type, 101);
    EXPECT_EQ(refBack.id, 77);

    RenameObjectParams rename{153, -1, QStringLiteral("5|A")};
    // A rename puts the 16-bit type before the 32-bit id and has no parent; while the text fits,
    // build and buildExact give the same bytes.
    EXPECT_EQ(hexOf(rename.build()), hexOf(hex("9900 ffffffff 357c4100")));
    EXPECT_EQ(rename.buildExact(), rename.build());
    EXPECT_EQ(RenameObjectParams::parse(rename.build()).text, QStringLiteral("5|A"));

    ObjectFlagsParams flags{77, ObjectFlagsParams::kAnyFlags, 11};
    // kAnyFlags is written as ffff in the 16-bit expected field, and the new flags 11 follow as
    // 0b00.
    EXPECT_EQ(hexOf(flags.build()), hexOf(hex("4d000000 ffff 0b00")));
    const ObjectFlagsParams flagsBack = ObjectFlagsParams::parse(hex("4d000000 1600 1500"));
    EXPECT_EQ(flagsBack.expected, 22);
    EXPECT_EQ(flagsBack.newFlags, 21);
    // A final field one byte short fails with 9 instead of yielding a partial value.
    EXPECT_EQ(failureNumber([] { ObjectFlagsParams::parse(hex("4d000000 1600 15")); }), 9);
}

TEST(ObjectParams, TextsBeyondTheirBuffersFail) {
    // 1201: 10 fixed bytes and the zero byte leave 1990 bytes of text in 2001.
    AddObjectParams add;
    add.text = QString(1990, QLatin1Char('a'));
    EXPECT_EQ(add.build().size(), AddObjectParams::kCapacity);
    add.text += QLatin1Char('a');
    // One character past 1990 makes the build fail rather than truncate.
    EXPECT_EQ(failureNumber([&] { add.build(); }), 9);

    // 1203: 7 fixed bytes leave 94 bytes in 101; a two-byte character counts twice.
    RenameObjectParams rename{103, 1, QString(94, QLatin1Char('a'))};
    EXPECT_EQ(rename.build().size(), RenameObjectParams::kCapacity);
    // 93 one-byte characters plus a two-byte one make 95 bytes, one more than the 94 that fit.
    rename.text = QString(93, QLatin1Char('a')) + QChar(0xE9);
    EXPECT_EQ(failureNumber([&] { rename.build(); }), 9);
    // The contacts' own renames are sized to their text.
    EXPECT_EQ(rename.buildExact().size(), 7 + 95);
}

TEST(SearchParams, SimpleAndAdvancedRequests) {
    EXPECT_EQ(hexOf(SearchParams::build(QStringLiteral("ana"))), hexOf(hex("616e6100")));
    EXPECT_EQ(SearchParams::parse(hex("616e6100")), QStringLiteral("ana"));
    // 1000 characters plus the zero byte fill kCapacity exactly; 1001 fails with 9.
    EXPECT_EQ(SearchParams::build(QString(1000, QLatin1Char('x'))).size(), SearchParams::kCapacity);
    EXPECT_EQ(failureNumber([] { SearchParams::build(QString(1001, QLatin1Char('x'))); }), 9);

    AdvancedSearchParams p;
    p.username = QStringLiteral("bob");
    p.email = QStringLiteral("b@x");
    p.onlineOnly = true;
    // The online flag is the last byte, 01 here; the check below sees 00 once it is cleared.
    EXPECT_EQ(hexOf(p.build()), hexOf(hex("626f6200 00 00 00 62407800 00 0000 00 c8 01")));
    const AdvancedSearchParams back = AdvancedSearchParams::parse(p.build());
    EXPECT_EQ(back.username, QStringLiteral("bob"));
    EXPECT_EQ(back.email, QStringLiteral("b@x"));
    EXPECT_TRUE(back.onlineOnly);
    p.onlineOnly = false;
    EXPECT_EQ(p.build().right(1), hex("00"));
}

TEST(SearchParams, ResultsWithEveryField) {
    const SearchResult bob{77,
                           QStringLiteral("bob"),
                           QStringLiteral("Bobby"),
                           QStringLiteral("Bob"),
                           QStringLiteral("Smith"),
                           QStringLiteral("b@x"),
                           QStringLiteral("M"),
                           34,
                           30,
                           1};
    const QByteArray bytes = SearchResultsParams::build({bob});
    // A 16-bit count, then per result the id, six zero-terminated texts, a 16-bit number (34 as
    // 2200) and two single bytes (30 as 1e, then 01).
    EXPECT_EQ(hexOf(bytes),
              hexOf(hex("0100 4d000000 626f6200 426f62627900 426f6200 536d69746800 62407800 4d00 2200 1e 01")));
    SearchResultsParams back;
    // readInto returns a null failure for a complete packet, which reads as false.
    EXPECT_FALSE(SearchResultsParams::readInto(bytes, back));
    ASSERT_EQ(back.results.size(), 1);
    EXPECT_EQ(back.results[0], bob);

    // A second result cut short: the first stays, the failure is given back.
    SearchResultsParams cut;
    QByteArray twice = SearchResultsParams::build({bob, bob});
    // Dropping three bytes cuts only the second result; count still reads the declared 2 while
    // results holds the one whole record.
    twice.chop(3);
    EXPECT_TRUE(SearchResultsParams::readInto(twice, cut));
    EXPECT_EQ(cut.count, 2);
    EXPECT_EQ(cut.results.size(), 1);
}

TEST(UserParams, SmallUserCommands) {
    EXPECT_EQ(hexOf(UserParams::userId(77)), hexOf(hex("4d000000")));
    EXPECT_EQ(UserParams::parseUserId(hex("feffffff")), -2);
    EXPECT_EQ(hexOf(UserParams::authorize(77)), hexOf(hex("4d000000 0000")));
    // The text's zero terminator is followed by one more zero byte.
    EXPECT_EQ(hexOf(UserParams::addContact(QStringLiteral("bob"))), hexOf(hex("626f62 00 00")));
    EXPECT_EQ(UserParams::parseAddContact(hex("626f620000")), QStringLiteral("bob"));
    // Three bytes are too few for a 32-bit id, so parsing fails with 9.
    EXPECT_EQ(failureNumber([] { UserParams::parseUserId(hex("4d0000")); }), 9);
}

TEST(UserInfoParams, AllNineFields) {
    UserInfoParams info;
    info.id = 77;
    info.username = QStringLiteral("bob");
    info.displayName = QStringLiteral("Bobby");
    info.firstName = QStringLiteral("Bob");
    info.lastName = QStringLiteral("Smith");
    info.email = QStringLiteral("b@x");
    info.extraText = QStringLiteral("t");
    info.extraNumber = 5;
    info.address = 0x0100007F;
    const QByteArray bytes = info.build();
    EXPECT_EQ(hexOf(bytes),
              hexOf(hex("4d000000 626f6200 426f62627900 426f6200 536d69746800 62407800 7400 05000000 7f000001")));
    const UserInfoParams back = UserInfoParams::parse(bytes);
    EXPECT_EQ(back.displayName, QStringLiteral("Bobby"));
    EXPECT_EQ(back.address, 0x0100007F);
    // Empty texts and zero numbers still parse.
    EXPECT_EQ(UserInfoParams::parse(hex("00000000 626f6200 00 00 00 00 00 00000000 00000000")).id, 0);
    // Dropping the final byte fails with 9.
    EXPECT_EQ(failureNumber([&] { UserInfoParams::parse(bytes.left(bytes.size() - 1)); }), 9);
}

TEST(ContactRecord, FieldsReadFromBothEndsSoAPipeNeverShiftsTheNumbers) {
    const struct {
        const char* name;
        QString text;
        QStringList fields;
    } cases[] = {
        {"eight plain fields",
         QStringLiteral("bob|Bobby|Bob|Smith|b@x|1|11|16777343"),
         {"bob", "Bobby", "Bob", "Smith", "b@x", "1", "11", "16777343"}},
        {"pipes in the display name stay in it",
         QStringLiteral("bob|B|o|b|Bob|Smith|b@x|1|12|0"),
         {"bob", "B|o|b", "Bob", "Smith", "b@x", "1", "12", "0"}},
        {"empty fields", QStringLiteral("bob|||||||"), {"bob", "", "", "", "", "", "", ""}},
        {"fewer fields stay fewer", QStringLiteral("bob|Bobby|Bob"), {"bob", "Bobby", "Bob"}},
    };
    // Leading fields are taken from the front and the numeric ones from the back, so extra pipes
    // stay inside the display name; with fewer than eight fields nothing is padded.
    for (const auto& c : cases) EXPECT_EQ(ContactRecord::fields(c.text), c.fields) << c.name;
}

TEST(ContactRecord, JoinKeepsTheDisplayNameAndCleansTheOtherTexts) {
    ContactRecord r;
    r.username = QStringLiteral("bob");
    r.displayName = QStringLiteral("Bo|b");
    r.firstName = QStringLiteral("B|ob");
    r.lastName = QStringLiteral("Sm|ith");
    r.email = QStringLiteral("b|@x");
    r.status = 1;
    r.flags = 11;
    r.address = -5;
    const QString text = r.join();
    // join turns '|' into '-' in first name, last name and e-mail, but leaves the display name
    // intact, since fields can recover it from between the fixed fields.
    EXPECT_EQ(text, QStringLiteral("bob|Bo|b|B-ob|Sm-ith|b-@x|1|11|-5"));
    const QStringList back = ContactRecord::fields(text);
    EXPECT_EQ(back.at(ContactRecord::kDisplayName), QStringLiteral("Bo|b"));
    EXPECT_EQ(back.at(ContactRecord::kFlags), QStringLiteral("11"));
}

TEST(ContactRecord, NumbersAreTheLeadingDecimalRoundedHalfToEven) {
    const struct {
        const char* field;
        qint32 value;
    } cases[] = {{"11", 11}, {"11abc", 11}, {"abc", 0},  {"", 0},   {" 12", 12}, {"-3", -3},
                 {"2.5", 2}, {"3.5", 4},    {"1.49", 1}, {"+7", 7}, {".5", 0},   {"1e2", 100}};
    // number reads the leading decimal, skipping leading spaces and trailing text, and rounds half
    // to even: 2.5 gives 2 and 3.5 gives 4. An exponent counts, so 1e2 is 100, and no leading
    // digits give 0.
    for (const auto& c : cases)
        EXPECT_EQ(ContactRecord::number(QString::fromLatin1(c.field), -32768, 32767), c.value) << c.field;
    // Values outside the given range fail with 6 instead of being clamped, e.g. 32768 against a
    // maximum of 32767.
    EXPECT_EQ(failureNumber([] { ContactRecord::number(QStringLiteral("32768"), -32768, 32767); }), 6);
    EXPECT_EQ(failureNumber([] {
                  ContactRecord::number(QStringLiteral("99999999999"), std::numeric_limits<qint32>::min(),
                                        std::numeric_limits<qint32>::max());
              }),
              6);
}

TEST(SmsRecord, TheNumberEndsAtTheFirstPipe) {
    const struct {
        const char* text;
        const char* number;
        const char* name;
    } cases[] = {{"555|Ann|B", "555", "Ann|B"}, {"555", "555", "555"}, {"555|", "555", ""}, {"|Ann", "", "Ann"}};
    // Everything before the first pipe is the number and the rest is the name; without a pipe the
    // whole text is both, and '|Ann' gives an empty number.
    for (const auto& c : cases) {
        QString number, name;
        SmsRecord::split(QString::fromLatin1(c.text), number, name);
        EXPECT_EQ(number, QString::fromLatin1(c.number)) << c.text;
        EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.text;
    }
    QString number = QStringLiteral("kept"), name;
    // A null string fails with 9 and leaves number unchanged.
    EXPECT_EQ(failureNumber([&] { SmsRecord::split(QString(), number, name); }), 9);
    EXPECT_EQ(number, QStringLiteral("kept"));
    // One pipe joins the parts; pipes inside the name are kept as they are.
    EXPECT_EQ(SmsRecord::join(QStringLiteral("555"), QStringLiteral("Ann|B")), QStringLiteral("555|Ann|B"));
}

}  // namespace
