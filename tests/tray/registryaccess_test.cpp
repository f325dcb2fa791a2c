// RegistryAccess over the registry store: what each operation writes and what reads
// back, and that no failure raises.
#include "platform/Registry.h"
#include "tray/RegistryAccess.h"

#include <gtest/gtest.h>

using platform::Registry;

namespace {

// The one key every test writes under. SetUp empties the store, so each test starts without this
// key, which TextRoundTripCreatesTheWholePath checks before its first write.
const QString kKey = QStringLiteral("SOFTWARE\\Orvanto\\v1");

// All helpers and the RegistryAccess member go to the same process-wide Registry singleton. The
// helpers therefore read back the raw type and data that RegistryAccess wrote, without its
// conversions to text.
class RegistryAccessTest : public ::testing::Test {
protected:
    // Writes are allowed again and every key is dropped, so no test sees another test's values or
    // a store left refusing writes.
    void SetUp() override {
        Registry::instance().setDenyWrites(false);
        Registry::instance().clear();
    }
    // Only the deny flag needs undoing here; SetUp of the next test empties the store anyway.
    void TearDown() override { Registry::instance().setDenyWrites(false); }

    // The value as the store holds it.
    static platform::RegValue stored(const QString& key, const QString& name, bool* found = nullptr) {
        // If the key cannot be opened or the value is not there, a default RegValue comes back;
        // `found`, when given, tells that case apart from a stored value.
        platform::RegValue value;
        platform::RegHandle h = 0;
        bool ok = Registry::instance().OpenKey(platform::RegRoot::LocalMachine, key, platform::kKeyRead, h) ==
                  platform::kRegOk;
        // The handle is closed only after a successful open; on failure there is nothing to close.
        if (ok) {
            ok = Registry::instance().QueryValue(h, name, value) == platform::kRegOk;
            Registry::instance().CloseKey(h);
        }
        if (found) *found = ok;
        return value;
    }
    // Read-only open: it succeeds only for a key already there, which lets tests check that a
    // failed call made no key.
    static bool keyExists(const QString& key) {
        platform::RegHandle h = 0;
        if (Registry::instance().OpenKey(platform::RegRoot::LocalMachine, key, platform::kKeyRead, h) !=
            platform::kRegOk)
            return false;
        Registry::instance().CloseKey(h);
        return true;
    }
    // Puts any type and data straight into kKey, including types RegistryAccess does not write
    // itself. A failing ASSERT_EQ here returns only from this helper, not from the calling test.
    static void storeRaw(const QString& name, int type, const QVariant& data) {
        platform::RegHandle h = 0;
        ASSERT_EQ(Registry::instance().CreateKey(platform::RegRoot::LocalMachine, kKey, h), platform::kRegOk);
        ASSERT_EQ(Registry::instance().SetValue(h, name, {type, data}), platform::kRegOk);
        Registry::instance().CloseKey(h);
    }

    // A fresh instance for each test. InstancesAreInterchangeable shows that a second instance
    // sees this one's writes.
    RegistryAccess reg;
};

// The roots are signed qint32 values, as the loop over roots below shows; converting to quint32
// lets the high-bit numbers compare with the unsigned literals.
TEST_F(RegistryAccessTest, RootNumbers) {
    EXPECT_EQ(quint32(reg.HKEY_CLASSES_ROOT), 0x80000000u);
    EXPECT_EQ(quint32(reg.HKEY_CURRENT_USER), 0x80000001u);
    EXPECT_EQ(quint32(reg.HKEY_LOCAL_MACHINE), 0x80000002u);
    EXPECT_EQ(quint32(reg.HKEY_USERS), 0x80000003u);
    EXPECT_EQ(quint32(reg.HKEY_PERFORMANCE_DATA), 0x80000004u);
}

// One UpdateKey makes the key that was not there and stores the text as a string value. A read
// through the current-user root gives the same empty string as any absent value.
TEST_F(RegistryAccessTest, TextRoundTripCreatesTheWholePath) {
    EXPECT_FALSE(keyExists(kKey));
    EXPECT_TRUE(reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User"), QStringLiteral("Sabrelabc")));
    EXPECT_TRUE(keyExists(kKey));
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User")), QStringLiteral("Sabrelabc"));
    EXPECT_EQ(stored(kKey, QStringLiteral("User")).type, platform::kRegSz);
    // The other root is a different store.
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_CURRENT_USER, kKey, QStringLiteral("User")), QString());
}

// An empty text is written as a single blank, so a reader cannot tell a written empty text from a
// written blank.
TEST_F(RegistryAccessTest, EmptyTextIsStoredAsOneBlank) {
    EXPECT_TRUE(reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Build"), QString()));
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Build")), QStringLiteral(" "));
}

// A string write replaces a DWORD of the same name rather than failing on the type change. Both
// read back as the same decimal text, so only the stored type shows the change.
TEST_F(RegistryAccessTest, WritingOverwritesAValueOfAnotherType) {
    ASSERT_TRUE(reg.CreateWordKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("TimeAway"), 30));
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("TimeAway")), QStringLiteral("30"));
    ASSERT_TRUE(reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("TimeAway"), QStringLiteral("10")));
    EXPECT_EQ(stored(kKey, QStringLiteral("TimeAway")).type, platform::kRegSz);
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("TimeAway")), QStringLiteral("10"));
}

// Every case reuses the name "N", so each write replaces the previous case's value. -1 reading as
// "-1" shows the DWORD is read as signed; 2147483647 is the largest qint32.
TEST_F(RegistryAccessTest, NumberValuesReadAsDecimalText) {
    const struct {
        qint32 value;
        const char* text;
    } cases[] = {{0, "0"}, {30, "30"}, {-1, "-1"}, {2147483647, "2147483647"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(reg.CreateWordKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("N"), c.value));
        EXPECT_EQ(stored(kKey, QStringLiteral("N")).type, platform::kRegDword);
        EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("N")), QLatin1String(c.text));
    }
}

// Three characters give three stored bytes, but GetKeyValue returns an empty string for any binary
// value rather than its bytes.
TEST_F(RegistryAccessTest, BinaryValueIsOneBytePerCharacterAndReadsEmpty) {
    ASSERT_TRUE(reg.CreateBinaryKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Bin"), QStringLiteral("ABC")));
    const platform::RegValue v = stored(kKey, QStringLiteral("Bin"));
    EXPECT_EQ(v.type, platform::kRegBinary);
    EXPECT_EQ(v.data.toByteArray(), QByteArray("\x41\x42\x43"));
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Bin")), QString());
}

// Reading rules: a string ends at its first zero character, an expandable string comes back
// unexpanded, a multi-string reads empty, and the limit is 1024 bytes with the closing zero. For
// example, 1023 one-byte characters plus the zero make exactly 1024 bytes and read back whole;
// 1024 characters make 1025 bytes and read empty.
TEST_F(RegistryAccessTest, ReadingEdgeCases) {
    storeRaw(QStringLiteral("Zero"), platform::kRegSz, QString(QStringLiteral("before") + QChar(0) + QStringLiteral("after")));
    storeRaw(QStringLiteral("Expand"), platform::kRegExpandSz, QStringLiteral("%APPDATA%\\Sig"));
    storeRaw(QStringLiteral("Multi"), platform::kRegMultiSz, QStringList{QStringLiteral("a"), QStringLiteral("b")});
    storeRaw(QStringLiteral("Fits"), platform::kRegSz, QString(1023, QLatin1Char('x')));
    storeRaw(QStringLiteral("TooLong"), platform::kRegSz, QString(1024, QLatin1Char('x')));
    // Two bytes a character in UTF-8: 512 of them with the zero need 1025 bytes.
    storeRaw(QStringLiteral("WideTooLong"), platform::kRegSz, QString(512, QChar(0xE9)));
    const struct {
        const char* key;
        const char* name;
        QString expected;
    } cases[] = {
        {"SOFTWARE\\Orvanto\\v1", "Zero", QStringLiteral("before")},
        {"SOFTWARE\\Orvanto\\v1", "Expand", QStringLiteral("%APPDATA%\\Sig")},
        {"SOFTWARE\\Orvanto\\v1", "Multi", QString()},
        {"SOFTWARE\\Orvanto\\v1", "Fits", QString(1023, QLatin1Char('x'))},
        {"SOFTWARE\\Orvanto\\v1", "TooLong", QString()},
        {"SOFTWARE\\Orvanto\\v1", "WideTooLong", QString()},
        {"SOFTWARE\\Orvanto\\v1", "Missing", QString()},
        {"SOFTWARE\\Nobody\\v1", "User", QString()},
    };
    // The key is passed as text in every case, so the last case reads under a key that was never
    // made. The streamed name tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, QLatin1String(c.key), QLatin1String(c.name)), c.expected)
            << c.name;
}

// DeleteKeyValue removes only the named value and returns true only if the value was there. Under
// an absent key it fails without making that key.
TEST_F(RegistryAccessTest, DeletingAValue) {
    ASSERT_TRUE(reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User"), QStringLiteral("u")));
    EXPECT_TRUE(reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User")));
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User")), QString());
    EXPECT_TRUE(keyExists(kKey));  // the key stays, empty
    // A value that is not there, and a key that is not there: False, and nothing is made.
    EXPECT_FALSE(reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User")));
    EXPECT_FALSE(reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Nobody"), QStringLiteral("X")));
    EXPECT_FALSE(keyExists(QStringLiteral("SOFTWARE\\Nobody")));
}

// No operation throws. Roots other than local machine and current user, including the arbitrary 7,
// a store refusing writes, and a key name the store rejects all show only as false or an empty
// string.
TEST_F(RegistryAccessTest, FailuresShowOnlyInTheResult) {
    // Roots the store does not hold.
    for (const qint32 root : {reg.HKEY_CLASSES_ROOT, reg.HKEY_USERS, reg.HKEY_PERFORMANCE_DATA, qint32(7)}) {
        EXPECT_FALSE(reg.UpdateKey(root, kKey, QStringLiteral("A"), QStringLiteral("b")));
        EXPECT_FALSE(reg.CreateWordKey(root, kKey, QStringLiteral("A"), 1));
        EXPECT_FALSE(reg.CreateBinaryKey(root, kKey, QStringLiteral("A"), QStringLiteral("b")));
        EXPECT_EQ(reg.GetKeyValue(root, kKey, QStringLiteral("A")), QString());
        EXPECT_FALSE(reg.DeleteKeyValue(root, kKey, QStringLiteral("A")));
    }
    // A store that refuses writes: reads still work.
    ASSERT_TRUE(reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User"), QStringLiteral("u")));
    // From here on every write fails, but the value written just before still reads back.
    Registry::instance().setDenyWrites(true);
    EXPECT_FALSE(reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User"), QStringLiteral("v")));
    EXPECT_FALSE(reg.CreateWordKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("N"), 1));
    EXPECT_FALSE(reg.DeleteKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User")));
    EXPECT_EQ(reg.GetKeyValue(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("User")), QStringLiteral("u"));
    // A key name the store cannot hold.
    Registry::instance().setDenyWrites(false);
    // The control character in the key name makes the key impossible to create, so the write
    // reports false.
    EXPECT_FALSE(reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\bad\x01name"), QStringLiteral("A"),
                               QStringLiteral("b")));
}

// Both instances work on the same singleton store, so a value written through one reads back
// through the other.
TEST_F(RegistryAccessTest, InstancesAreInterchangeable) {
    RegistryAccess other;
    ASSERT_TRUE(reg.UpdateKey(reg.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("IP"), QStringLiteral("127.0.14.1")));
    EXPECT_EQ(other.GetKeyValue(other.HKEY_LOCAL_MACHINE, kKey, QStringLiteral("IP")), QStringLiteral("127.0.14.1"));
}

}  // namespace
