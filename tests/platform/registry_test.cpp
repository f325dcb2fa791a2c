/*
 * Tests the registry store reached through the fixture's reg(): keys and typed values under each
 * root, saved as regedit-style text with one file per root, plus RegFile's own read and write.
 * Most tests change keys through handles and then call the fixture's reload before checking, so
 * what they check is what the file gives back and not only what is held in memory. Fixture helpers
 * such as create, open, subKeys, filesInFolder, readFile and writeFile work on the test folder
 * m_folder. The last test drives RegFile::read and RegFile::write directly on a RegNode tree, with
 * no store.
 */
#include "RegistryFixture.h"

namespace {

using namespace registry_tests;

// One case for the round-trip test: a label for failure messages, the value's name (an empty
// QString is the default value) and the typed value to store.
struct NamedValue {
    const char* label;
    QString name;
    RegValue value;
};

// One value for each case the file form has to carry: each type, empty forms, characters the file
// must escape, control characters, non-ASCII text, unpaired surrogates, a zero inside text, both
// ends of the 32-bit range, and a type number with no name of its own, which is kept as bytes. The
// names differ even when case is ignored, so no entry replaces another. The round-trip test
// expects enumeration to return them in this order.
QList<NamedValue> everyKindOfValue() {
    // A high surrogate with no low surrogate after it, so the text is not well-formed UTF-16, yet
    // it must still survive the file.
    const QChar loneHigh(char16_t(0xD800));
    return {
        {"default value", QString(), {kRegSz, QStringLiteral("the default")}},
        {"plain text", QStringLiteral("Text"), {kRegSz, QStringLiteral("hello")}},
        {"empty text", QStringLiteral("Empty"), {kRegSz, QString()}},
        {"text needing escapes", QStringLiteral("Quote\"And\\Slash"),
         {kRegSz, QStringLiteral("a \"b\" c:\\d\\ [x] = @")}},
        {"line breaks and control characters", QStringLiteral("Lines"),
         {kRegSz, QString(QStringLiteral("one\r\ntwo\tthree") + QChar(1) + QChar(0x7F))}},
        {"non-ASCII text", QStringLiteral("Ñandú €"), {kRegSz, QStringLiteral("日本語 😀 Größe")}},
        {"lone surrogates in name and text", QString(QStringLiteral("x") + loneHigh),
         {kRegSz, QString(loneHigh + QStringLiteral("y") + QChar(char16_t(0xDC00)))}},
        {"zero character inside text", QStringLiteral("Zero"), {kRegSz, QString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"))}},
        {"expandable text", QStringLiteral("Path"), {kRegExpandSz, QStringLiteral("%HOME%\\bin")}},
        {"binary", QStringLiteral("Bin"), {kRegBinary, QByteArray("\x00\x01\x7f\x80\xff", 5)}},
        {"empty binary", QStringLiteral("NoBytes"), {kRegBinary, QByteArray()}},
        {"number", QStringLiteral("Num"), {kRegDword, quint32(266)}},
        {"largest number", QStringLiteral("Max"), {kRegDword, quint32(0xFFFFFFFF)}},
        {"multi text with empty entries", QStringLiteral("Multi"),
         {kRegMultiSz, QStringList{QStringLiteral("a"), QString(), QStringLiteral("b c"), QString()}}},
        {"multi text, one empty entry", QStringLiteral("MultiOne"), {kRegMultiSz, QStringList{QString()}}},
        {"multi text, no entry", QStringLiteral("MultiNone"), {kRegMultiSz, QStringList{}}},
        {"other type kept as bytes", QStringLiteral("Qword"), {11, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}},
    };
}

// All values go onto one key. After the reload each must come back with the same type and the same
// data, and in the order it was set.
TEST_F(RegistryTest, EveryValueKindSurvivesAReloadFromDisk) {
    const QList<NamedValue> values = everyKindOfValue();
    const RegHandle key = create(QStringLiteral("Software\\Test\\Deep"));
    // ASSERT stops at the first refused value, and the label names which one it was.
    for (const NamedValue& v : values) ASSERT_EQ(reg().SetValue(key, v.name, v.value), kRegOk) << v.label;
    reg().CloseKey(key);

    reload();
    const RegHandle again = open(QStringLiteral("Software\\Test\\Deep"));
    for (const NamedValue& v : values) {
        RegValue read;
        ASSERT_EQ(reg().QueryValue(again, v.name, read), kRegOk) << v.label;
        EXPECT_EQ(read.type, v.value.type) << v.label;
        EXPECT_EQ(read.data, v.value.data) << v.label;
    }
    // Values come back in the order they were first set.
    QString name;
    // There are 17 values, so indexes 0 to 16 must return names in the order they were first set.
    for (int i = 0; i < values.size(); ++i) {
        ASSERT_EQ(reg().EnumValue(again, i, name), kRegOk);
        EXPECT_EQ(name, values[i].name) << values[i].label;
    }
    // An index equal to the count, here 17, is one past the end and reports kRegNoMoreItems rather
    // than an error.
    EXPECT_EQ(reg().EnumValue(again, int(values.size()), name), kRegNoMoreItems);
}

// The same path is written under both roots. Each root gets its own file, and after the reload
// each reads back only its own value.
TEST_F(RegistryTest, EachRootHasItsOwnFileAndKeys) {
    reg().SetValue(create(QStringLiteral("Software\\A")), QStringLiteral("V"), {kRegSz, QStringLiteral("user")});
    reg().SetValue(create(QStringLiteral("Software\\A"), RegRoot::LocalMachine), QStringLiteral("V"),
                   {kRegSz, QStringLiteral("machine")});
    EXPECT_EQ(filesInFolder(), (QStringList{kUserFile, kMachineFile}));

    reload();
    RegValue user, machine;
    reg().QueryValue(open(QStringLiteral("Software\\A")), QStringLiteral("V"), user);
    reg().QueryValue(open(QStringLiteral("Software\\A"), kKeyRead, RegRoot::LocalMachine), QStringLiteral("V"), machine);
    EXPECT_EQ(user.data.toString(), QStringLiteral("user"));
    EXPECT_EQ(machine.data.toString(), QStringLiteral("machine"));
}

// Lookups of keys and value names ignore case, but the stored name keeps the spelling used when it
// was first made.
TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstCase) {
    const RegHandle key = create(QStringLiteral("Software\\MyApp"));
    create(QStringLiteral("SOFTWARE\\myapp\\Child"));  // reuses the existing keys
    ASSERT_EQ(reg().SetValue(key, QStringLiteral("Name"), {kRegSz, QStringLiteral("first")}), kRegOk);
    // "NAME" matches the existing "Name", so this replaces its data with "second" and adds no
    // second value.
    ASSERT_EQ(reg().SetValue(key, QStringLiteral("NAME"), {kRegSz, QStringLiteral("second")}), kRegOk);

    // Pass 0 checks memory. The reload at the end of pass 0 makes pass 1 check what the file gives
    // back; the reload at the end of pass 1 changes nothing that is checked.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "in memory" : "after reload");
        const RegHandle h = open(QStringLiteral("software\\MYAPP"));
        RegValue v;
        ASSERT_EQ(reg().QueryValue(h, QStringLiteral("nAmE"), v), kRegOk);
        EXPECT_EQ(v.data.toString(), QStringLiteral("second"));
        QString name;
        ASSERT_EQ(reg().EnumValue(h, 0, name), kRegOk);
        EXPECT_EQ(name, QStringLiteral("Name"));
        EXPECT_EQ(reg().EnumValue(h, 1, name), kRegNoMoreItems);
        EXPECT_EQ(subKeys(open(QStringLiteral("Software"))), QStringList{QStringLiteral("MyApp")});
        EXPECT_EQ(subKeys(h), QStringList{QStringLiteral("Child")});
        reload();
    }
}

// The empty name is the default value, and it is unrelated to a value literally named "@".
TEST_F(RegistryTest, DefaultValueIsAnOrdinaryNamedValueWithAnEmptyName) {
    const RegHandle key = create(QStringLiteral("Software\\Def"));
    RegValue v;
    // A new key has no default value until one is set.
    EXPECT_EQ(reg().QueryValue(key, QString(), v), kRegNotFound);
    ASSERT_EQ(reg().SetValue(key, QString(), {kRegSz, QStringLiteral("dflt")}), kRegOk);
    // "@" is how the file writes the default value (see FileIsRegeditStyleText), so a value with
    // this name has to be written quoted and stay apart from the empty name.
    ASSERT_EQ(reg().SetValue(key, QStringLiteral("@"), {kRegSz, QStringLiteral("at sign")}), kRegOk);
    reload();
    const RegHandle h = open(QStringLiteral("Software\\Def"));
    ASSERT_EQ(reg().QueryValue(h, QString(), v), kRegOk);
    EXPECT_EQ(v.data.toString(), QStringLiteral("dflt"));
    ASSERT_EQ(reg().QueryValue(h, QStringLiteral("@"), v), kRegOk);
    EXPECT_EQ(v.data.toString(), QStringLiteral("at sign"));
    // The delete goes through a second handle with kKeyAllAccess; h refers to the same key and
    // sees the value gone.
    EXPECT_EQ(reg().DeleteValue(open(QStringLiteral("Software\\Def"), kKeyAllAccess), QString()), kRegOk);
    EXPECT_EQ(reg().QueryValue(h, QString(), v), kRegNotFound);
}

// The keys are made in a shuffled order, so the expected list can only come from sorting.
TEST_F(RegistryTest, SubKeysEnumerateInCaseInsensitiveOrder) {
    for (const char* name : {"gamma", "Beta", "alpha2", "ALPHA", "delta", "Alpha10"})
        create(QStringLiteral("Software\\Order\\") + QString::fromLatin1(name));
    // Comparing without case, character by character: "ALPHA" is a prefix of "Alpha10", so it
    // comes first, and "Alpha10" comes before "alpha2" because '1' < '2'.
    const QStringList expected{QStringLiteral("ALPHA"), QStringLiteral("Alpha10"), QStringLiteral("alpha2"),
                               QStringLiteral("Beta"), QStringLiteral("delta"), QStringLiteral("gamma")};
    EXPECT_EQ(subKeys(open(QStringLiteral("Software\\Order"))), expected);
    reload();
    const RegHandle h = open(QStringLiteral("Software\\Order"));
    EXPECT_EQ(subKeys(h), expected);
    QString name;
    // A negative index and an index equal to the count of 6 both report the end of the list.
    EXPECT_EQ(reg().EnumKey(h, -1, name), kRegNoMoreItems);
    EXPECT_EQ(reg().EnumKey(h, 6, name), kRegNoMoreItems);
}

// With the deny switch on, every write and every request for write rights fails, while reads still
// work.
TEST_F(RegistryTest, DenySwitchRefusesWriteRightsAndWritesButNotReads) {
    const RegHandle writable = create(QStringLiteral("Software\\Locked"));
    ASSERT_EQ(reg().SetValue(writable, QStringLiteral("V"), {kRegSz, QStringLiteral("kept")}), kRegOk);
    // The handle writable was opened before the switch and is refused below, so the switch is
    // checked on each write and not only when a key is opened.
    reg().setDenyWrites(true);

    RegHandle h = 0;
    // Both a numeric access mask and kKeyWrite are refused at open time.
    EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, QStringLiteral("Software\\Locked"), 0x2003F, h), kRegAccessDenied);
    EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, QStringLiteral("Software\\Locked"), kKeyWrite, h), kRegAccessDenied);
    EXPECT_EQ(reg().CreateKey(RegRoot::CurrentUser, QStringLiteral("Software\\New"), h), kRegAccessDenied);
    EXPECT_EQ(reg().SetValue(writable, QStringLiteral("V"), {kRegSz, QStringLiteral("changed")}), kRegAccessDenied);
    EXPECT_EQ(reg().DeleteValue(writable, QStringLiteral("V")), kRegAccessDenied);
    EXPECT_EQ(reg().DeleteKey(RegRoot::CurrentUser, QStringLiteral("Software\\Locked")), kRegAccessDenied);

    // A kKeyRead open is still allowed and returns the value stored before the switch.
    const RegHandle readable = open(QStringLiteral("Software\\Locked"), kKeyRead);
    RegValue v;
    ASSERT_EQ(reg().QueryValue(readable, QStringLiteral("V"), v), kRegOk);
    EXPECT_EQ(v.data.toString(), QStringLiteral("kept"));
}

// Rights come from the handle: with the deny switch off, a handle opened with kKeyRead is still
// refused writes.
TEST_F(RegistryTest, ReadOnlyHandleCannotWrite) {
    create(QStringLiteral("Software\\RO"));
    const RegHandle h = open(QStringLiteral("Software\\RO"), kKeyRead);
    EXPECT_EQ(reg().SetValue(h, QStringLiteral("V"), {kRegSz, QStringLiteral("x")}), kRegAccessDenied);
    EXPECT_EQ(reg().DeleteValue(h, QStringLiteral("V")), kRegAccessDenied);
}

// Five saves in a row leave no other file beside the user file, and the file starts with its
// header.
TEST_F(RegistryTest, WritesLeaveOnlyTheFinishedFile) {
    const RegHandle key = create(QStringLiteral("Software\\Atomic"));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(reg().SetValue(key, QStringLiteral("N"), {kRegDword, quint32(i)}), kRegOk);
    EXPECT_EQ(filesInFolder(), QStringList{kUserFile});
    EXPECT_TRUE(readFile(kUserFile).startsWith("Windows Registry Editor Version 5.00\n"));
}

// Each value line is written in the order the value was set, and a blank line ends the key's
// block.
TEST_F(RegistryTest, FileIsRegeditStyleText) {
    const RegHandle key = create(QStringLiteral("Software\\Yelmir\\v1"));
    reg().SetValue(key, QString(), {kRegSz, QStringLiteral("d")});
    reg().SetValue(key, QStringLiteral("Say \"hi\""), {kRegSz, QStringLiteral("C:\\x")});
    reg().SetValue(key, QStringLiteral("N"), {kRegDword, quint32(266)});
    reg().SetValue(key, QStringLiteral("B"), {kRegBinary, QByteArray("\x01\xff", 2)});
    reg().SetValue(key, QStringLiteral("E"), {kRegExpandSz, QStringLiteral("a")});
    reg().SetValue(key, QStringLiteral("M"), {kRegMultiSz, QStringList{QStringLiteral("a"), QStringLiteral("b")}});
    // 266 is 0x10a, written as eight hex digits. Quotes and backslashes get a backslash in front.
    // The expandable "a" becomes UTF-16 bytes 61,00 plus a closing 00,00. The multi text "a","b"
    // becomes a\0 b\0 plus one more zero character: 61,00,00,00,62,00,00,00,00,00.
    const QByteArray expected =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Yelmir\\v1]\n"
        "@=\"d\"\n"
        "\"Say \\\"hi\\\"\"=\"C:\\\\x\"\n"
        "\"N\"=dword:0000010a\n"
        "\"B\"=hex:01,ff\n"
        "\"E\"=hex(2):61,00,00,00\n"
        "\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00\n\n";
    EXPECT_EQ(readFile(kUserFile), expected);
}

// The reader accepts a byte order mark, CR LF line ends, ';' comment lines, a root name in another
// case, hex lists continued with a trailing backslash onto an indented line, and uppercase hex
// digits.
TEST_F(RegistryTest, ReadsHandWrittenFiles) {
    // CR LF line ends, a byte order mark, comments, continued hex lines, key names in another case.
    writeFile(kUserFile,
              "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
              "; written by hand\r\n"
              "[hkey_current_user\\Software\\Hand]\r\n"
              "\"Text\"=\"value\"\r\n"
              "\"Bytes\"=hex:01,02,\\\r\n"
              "  03,04\r\n"
              "\"Num\"=dword:FFFFFFFF\r\n");
    reload();
    const RegHandle h = open(QStringLiteral("Software\\Hand"));
    RegValue v;
    ASSERT_EQ(reg().QueryValue(h, QStringLiteral("Text"), v), kRegOk);
    EXPECT_EQ(v.data.toString(), QStringLiteral("value"));
    ASSERT_EQ(reg().QueryValue(h, QStringLiteral("Bytes"), v), kRegOk);
    EXPECT_EQ(v.data.toByteArray(), QByteArray("\x01\x02\x03\x04"));
    ASSERT_EQ(reg().QueryValue(h, QStringLiteral("Num"), v), kRegOk);
    EXPECT_EQ(v.data.toUInt(), 0xFFFFFFFFu);
}

// Each case writes unreadable bytes as the user file in a new folder. Reads must then find
// nothing, writes must succeed, and the first save must move the old bytes aside unchanged as
// kUserFile plus ".corrupt".
TEST_F(RegistryTest, CorruptFileReadsAsEmptyAndIsKeptBeforeAnyWrite) {
    // Depth and length limits count as corruption too. The last case stays within 512 levels, but
    // its path is at least 512 × 255 + 511 = 131,071 characters, far past the 32,767 limit.
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"binary noise", QByteArray("\x00\x9f\xff\x13garbage\x00", 12)},
        {"no header", "[HKEY_CURRENT_USER\\Software]\n\"A\"=\"b\"\n"},
        {"value before any key", "Windows Registry Editor Version 5.00\n\"A\"=\"b\"\n"},
        {"key of the other root", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software]\n"},
        {"unclosed key", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\n"},
        {"unterminated text", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"A\"=\"b\n"},
        {"unknown escape", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"A\"=\"\\q\"\n"},
        {"bad number", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"A\"=dword:12345678aa\n"},
        {"bad hex byte", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"A\"=hex:1g\n"},
        {"odd-length wide text", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"A\"=hex(2):61,00,00\n"},
        {"number of wrong size", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"A\"=hex(4):01,02\n"},
        {"invalid UTF-8", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER]\n\"A\"=\"\xC3\x28\"\n"},
        {"empty key name", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\\\x]\n"},
        {"keys one level past the limit", nestedFile(RegFile::kMaxDepth + 1)},
        {"keys nested 40,000 deep", nestedFile(40'000)},
        {"key name one character past the limit", nameTooLongFile()},
        {"key path one character past the limit", pathTooLongFile()},
        {"path past the limit as the key it reaches was first spelt", respeltPathTooLongFile()},
        {"512 levels of 255-character names", keyFile({QStringList(512, QString(255, QLatin1Char('n'))).join(u'\\')})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = testing_support::freshFolder(QStringLiteral("registry/corrupt"));
        // A fresh folder for each case, so every case sees the file exactly as written here, and
        // the open below is the first read of it.
        reg().setFolder(folder);
        QFile f(QDir(folder).filePath(kUserFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();

        RegHandle h = 0;
        EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, QStringLiteral("Software"), kKeyRead, h), kRegNotFound);
        ASSERT_EQ(reg().CreateKey(RegRoot::CurrentUser, QStringLiteral("Software\\Fresh"), h), kRegOk);
        ASSERT_EQ(reg().SetValue(h, QStringLiteral("V"), {kRegDword, quint32(1)}), kRegOk);

        QFile kept(QDir(folder).filePath(kUserFile + QStringLiteral(".corrupt")));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
        // With the store pointed at the folder again, the key written above must be found, so the
        // file that replaced the corrupt one reads back.
        reg().setFolder(folder);
        EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, QStringLiteral("Software\\Fresh"), kKeyRead, h), kRegOk);
    }
}

// When a ".corrupt" copy already exists it is left untouched, and the new copy takes the next free
// name, ".corrupt1".
TEST_F(RegistryTest, SecondCorruptCopyDoesNotReplaceTheFirst) {
    writeFile(kUserFile, "first garbage");
    writeFile(kUserFile + QStringLiteral(".corrupt"), "older copy");
    reload();
    create(QStringLiteral("Software"));
    EXPECT_EQ(readFile(kUserFile + QStringLiteral(".corrupt")), QByteArray("older copy"));
    EXPECT_EQ(readFile(kUserFile + QStringLiteral(".corrupt1")), QByteArray("first garbage"));
}

// The first call after the reload is a create. If it saved without first reading the file, "Old"
// would be lost; both keys must be listed after the next reload.
TEST_F(RegistryTest, FileIsReadBeforeTheFirstWrite) {
    reg().SetValue(create(QStringLiteral("Software\\Old")), QStringLiteral("V"), {kRegSz, QStringLiteral("old")});
    reload();
    create(QStringLiteral("Software\\New"));  // the first call after the reload is a write
    reload();
    EXPECT_EQ(subKeys(open(QStringLiteral("Software"))), (QStringList{QStringLiteral("New"), QStringLiteral("Old")}));
}

// 12345 is a handle number the test never got from the store, so reads, enumeration and close on
// it all report kRegInvalidHandle.
TEST_F(RegistryTest, HandlesAndMissingKeys) {
    RegHandle h = 0;
    RegValue v;
    QString name;
    EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, QStringLiteral("Software\\Nope"), kKeyRead, h), kRegNotFound);
    EXPECT_EQ(reg().QueryValue(12345, QStringLiteral("V"), v), kRegInvalidHandle);
    EXPECT_EQ(reg().EnumKey(12345, 0, name), kRegInvalidHandle);
    EXPECT_EQ(reg().CloseKey(12345), kRegInvalidHandle);

    const RegHandle parent = create(QStringLiteral("Software\\P\\C"));
    const RegHandle top = open(QStringLiteral("Software"));
    RegHandle child = 0;
    // A path relative to an open handle may span several levels and may differ in case.
    ASSERT_EQ(reg().OpenKey(top, QStringLiteral("p\\c"), kKeyRead, child), kRegOk);
    EXPECT_EQ(reg().OpenKey(top, QStringLiteral("P\\Missing"), kKeyRead, h), kRegNotFound);
    EXPECT_EQ(reg().QueryValue(child, QStringLiteral("Missing"), v), kRegNotFound);
    EXPECT_EQ(reg().CloseKey(child), kRegOk);
    // A handle can be closed only once, and a closed handle cannot serve as the parent of an open.
    EXPECT_EQ(reg().CloseKey(child), kRegInvalidHandle);
    EXPECT_EQ(reg().OpenKey(child, QStringLiteral("x"), kKeyRead, h), kRegInvalidHandle);
    EXPECT_EQ(reg().CloseKey(parent), kRegOk);
}

TEST_F(RegistryTest, DeleteKeyRemovesEverythingBelowIt) {
    reg().SetValue(create(QStringLiteral("Software\\Tree\\A\\B")), QStringLiteral("V"), {kRegSz, QStringLiteral("x")});
    create(QStringLiteral("Software\\Tree\\C"));
    const RegHandle stale = open(QStringLiteral("Software\\Tree\\A\\B"));
    // The delete takes the whole subtree, B and its value included. A second delete of the same
    // path then reports kRegNotFound.
    ASSERT_EQ(reg().DeleteKey(RegRoot::CurrentUser, QStringLiteral("software\\tree\\a")), kRegOk);
    EXPECT_EQ(reg().DeleteKey(RegRoot::CurrentUser, QStringLiteral("Software\\Tree\\A")), kRegNotFound);
    // An empty path names the root itself, which cannot be deleted.
    EXPECT_EQ(reg().DeleteKey(RegRoot::CurrentUser, QString()), kRegAccessDenied);
    RegValue v;
    // A handle opened before its key was deleted stays valid, but it finds nothing.
    EXPECT_EQ(reg().QueryValue(stale, QStringLiteral("V"), v), kRegNotFound);
    reload();
    EXPECT_EQ(subKeys(open(QStringLiteral("Software\\Tree"))), QStringList{QStringLiteral("C")});
}

// Dword values accept any integer from -2^31 to 2^32 - 1 and store it as its 32-bit pattern, so -1
// reads back as 0xFFFFFFFF. 0x100000000 (2^32) and -0x80000001 (-2^31 - 1) are just outside that
// range.
TEST_F(RegistryTest, ValuesThatDoNotFitTheirTypeAreRefused) {
    const RegHandle key = create(QStringLiteral("Software\\Types"));
    // The zero-character case is refused because a zero character separates the entries of a multi
    // text in the file form.
    const struct {
        const char* label;
        RegValue value;
        long expected;
        QVariant stored;
    } cases[] = {
        {"negative number wraps to its bit pattern", {kRegDword, -1}, kRegOk, quint32(0xFFFFFFFF)},
        {"number as int", {kRegDword, 42}, kRegOk, quint32(42)},
        {"number above 32 bits", {kRegDword, qlonglong(0x100000000LL)}, kRegInvalidParameter, {}},
        {"number below 32 bits", {kRegDword, qlonglong(-0x80000001LL)}, kRegInvalidParameter, {}},
        {"text that is no number", {kRegDword, QStringLiteral("abc")}, kRegInvalidParameter, {}},
        {"zero character inside a multi text", {kRegMultiSz, QStringList{QString(QStringLiteral("a") + QChar(0))}},
         kRegInvalidParameter, {}},
        {"negative type", {-3, QByteArray("x")}, kRegInvalidParameter, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(reg().SetValue(key, QStringLiteral("V"), c.value), c.expected);
        // Only accepted values are read back to compare with their stored form.
        if (c.expected != kRegOk) continue;
        RegValue v;
        ASSERT_EQ(reg().QueryValue(key, QStringLiteral("V"), v), kRegOk);
        EXPECT_EQ(v.data, c.stored);
    }
    RegHandle h = 0;
    // A line break inside a key name is refused.
    EXPECT_EQ(reg().CreateKey(RegRoot::CurrentUser, QStringLiteral("Software\\bad\nname"), h), kRegInvalidParameter);
}

// In memory mode the existing file is not read, and nothing is written or deleted, not even by
// clear.
TEST_F(RegistryTest, InMemoryModeNeverTouchesDisk) {
    writeFile(kUserFile, "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\OnDisk]\n");
    reg().setInMemory(true);
    RegHandle h = 0;
    EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, QStringLiteral("Software\\OnDisk"), kKeyRead, h), kRegNotFound);
    reg().SetValue(create(QStringLiteral("Software\\Mem")), QStringLiteral("V"), {kRegSz, QStringLiteral("x")});
    reg().clear();
    EXPECT_EQ(filesInFolder(), QStringList{kUserFile});
    EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, QStringLiteral("Software\\Mem"), kKeyRead, h), kRegNotFound);
}

// In file mode, clear deletes both roots' files and forgets the keys in memory.
TEST_F(RegistryTest, ClearForgetsMemoryAndFiles) {
    create(QStringLiteral("Software\\Gone"));
    create(QStringLiteral("Software\\Gone"), RegRoot::LocalMachine);
    reg().clear();
    EXPECT_TRUE(filesInFolder().isEmpty());
    RegHandle h = 0;
    EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, QStringLiteral("Software\\Gone"), kKeyRead, h), kRegNotFound);
}

TEST_F(RegistryTest, FailedWriteReportsFailureAndChangesNothing) {
    const RegHandle key = create(QStringLiteral("Software\\W"));
    ASSERT_EQ(reg().SetValue(key, QStringLiteral("V"), {kRegSz, QStringLiteral("before")}), kRegOk);
    // A folder in place of the file makes every later save fail.
    QFile::remove(QDir(m_folder).filePath(kUserFile));
    // A folder with the file's name makes every save from now on fail.
    ASSERT_TRUE(QDir(m_folder).mkdir(kUserFile));

    // Each kind of change must report the failed save.
    EXPECT_NE(reg().SetValue(key, QStringLiteral("V"), {kRegSz, QStringLiteral("after")}), kRegOk);
    EXPECT_NE(reg().SetValue(key, QStringLiteral("New"), {kRegSz, QStringLiteral("x")}), kRegOk);
    EXPECT_NE(reg().DeleteValue(key, QStringLiteral("V")), kRegOk);
    RegHandle h = 0;
    EXPECT_NE(reg().CreateKey(RegRoot::CurrentUser, QStringLiteral("Software\\W\\Sub\\Deeper"), h), kRegOk);
    EXPECT_NE(reg().DeleteKey(RegRoot::CurrentUser, QStringLiteral("Software\\W")), kRegOk);

    // Memory is left as it was before each failed call: the old data, no new value, and none of
    // the keys the create would have made.
    RegValue v;
    ASSERT_EQ(reg().QueryValue(key, QStringLiteral("V"), v), kRegOk);
    EXPECT_EQ(v.data.toString(), QStringLiteral("before"));
    EXPECT_EQ(reg().QueryValue(key, QStringLiteral("New"), v), kRegNotFound);
    EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, QStringLiteral("Software\\W\\Sub"), kKeyRead, h), kRegNotFound);
}

// kMaxDepth levels can be created, saved and read back without the file counting as corrupt. One
// more level is refused when created and is absent after the reload.
TEST_F(RegistryTest, KeysNestUpToTheLimitAndNoFurther) {
    const RegHandle deepest = create(nestedPath(RegFile::kMaxDepth));
    ASSERT_EQ(reg().SetValue(deepest, QStringLiteral("V"), {kRegSz, QStringLiteral("bottom")}), kRegOk);
    RegHandle h = 0;
    EXPECT_EQ(reg().CreateKey(RegRoot::CurrentUser, nestedPath(RegFile::kMaxDepth + 1), h), kRegInvalidParameter);

    reload();
    EXPECT_TRUE(filesInFolder().filter(QStringLiteral(".corrupt")).isEmpty());
    RegValue v;
    ASSERT_EQ(reg().QueryValue(open(nestedPath(RegFile::kMaxDepth)), QStringLiteral("V"), v), kRegOk);
    EXPECT_EQ(v.data.toString(), QStringLiteral("bottom"));
    EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, nestedPath(RegFile::kMaxDepth + 1), kKeyRead, h), kRegNotFound);
}

// A refused read returns false and a reason naming the line and the limit, and it leaves the
// existing children of top in place.
TEST(RegFileTest, ADeepFileIsRefusedWithItsReason) {
    RegNode top;
    top.addChild(QStringLiteral("Kept"));
    QString reason;
    EXPECT_FALSE(RegFile::read(nestedFile(RegFile::kMaxDepth + 1), QStringLiteral("HKEY_CURRENT_USER"), top, reason));
    EXPECT_EQ(reason, QStringLiteral("line 2: key nested deeper than 512 levels"));
    EXPECT_NE(top.child(QStringLiteral("Kept")), nullptr);
}

// A single key holding 20,001 values and a 100,000-byte blob must read whole, and the text written
// from it must be stable.
TEST(RegFileTest, LargeKeysAndLongContinuedValuesReadBackWhole) {
    constexpr int kValues = 20'000;
    QByteArray text = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Big]\n";
    // The hex has no zero padding, so 19999 is written as dword:4e1f and the reader has to accept
    // fewer than eight digits.
    for (int i = 0; i < kValues; ++i) text += "\"Value" + QByteArray::number(i) + "\"=dword:" + QByteArray::number(i, 16) + "\n";
    // A name given again in another case replaces the value and keeps its first place and case.
    text += "\"VALUE7\"=\"again\"\n";
    // 100,000 bytes as the hand-written form breaks them: 25 bytes a line.
    QByteArray bytes;
    text += "\"Blob\"=hex:";
    for (int i = 0; i < 100'000; ++i) {
        // Byte i is i*7 taken mod 256; for example i = 40 gives 280 mod 256 = 24, written as "18".
        bytes.append(char(i * 7));
        text += QByteArray::number(quint8(i * 7), 16).rightJustified(2, '0');
        // A continuation follows every 25th byte (i % 25 == 24) and no comma follows the last
        // byte, so the list ends cleanly.
        if (i + 1 < 100'000) text += (i % 25 == 24) ? ",\\\r\n  " : ",";
    }
    text += "\n";

    RegNode top;
    QString reason;
    ASSERT_TRUE(RegFile::read(text, QStringLiteral("HKEY_CURRENT_USER"), top, reason)) << reason.toStdString();
    const RegNode* big = top.child(QStringLiteral("Big"));
    ASSERT_NE(big, nullptr);
    // That is 20,000 numbers plus the blob. "VALUE7" matched Value7, so it added no entry.
    ASSERT_EQ(big->values.size(), size_t(kValues + 1));
    // The replaced value keeps its position and name, but its type is now text.
    EXPECT_EQ(big->values[7].name, QStringLiteral("Value7"));
    EXPECT_EQ(big->values[7].value.data.toString(), QStringLiteral("again"));
    EXPECT_EQ(big->values[kValues - 1].name, QStringLiteral("Value%1").arg(kValues - 1));
    EXPECT_EQ(big->values[kValues - 1].value.data.toUInt(), quint32(kValues - 1));
    EXPECT_EQ(big->values.back().value.data.toByteArray(), bytes);

    // What was read is written and read again the same.
    const QByteArray written = RegFile::write(top, QStringLiteral("HKEY_CURRENT_USER"));
    // Writing what was read, reading that back and writing again must give the same bytes. The
    // comparison is with the first write, not with the hand-written input, whose layout differs.
    RegNode again;
    ASSERT_TRUE(RegFile::read(written, QStringLiteral("HKEY_CURRENT_USER"), again, reason));
    EXPECT_EQ(RegFile::write(again, QStringLiteral("HKEY_CURRENT_USER")), written);
}

}  // namespace
