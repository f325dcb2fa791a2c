// The settings store's bounds on key names and paths, and the lines its file gives
// keys that hold no values.
#include "RegistryFixture.h"

namespace {

using namespace registry_tests;

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

// Every key below `key`, depth first in the order they enumerate, as its level and name.
void listKeys(RegHandle key, int level, QStringList& out) {
    Registry& reg = Registry::instance();
    QStringList names;
    QString name;
    for (int i = 0; reg.EnumKey(key, i, name) == kRegOk; ++i) names.append(name);
    for (const QString& child : names) {
        out.append(QStringLiteral("%1:").arg(level) + child);
        RegHandle h = 0;
        if (reg.OpenKey(key, child, kKeyRead, h) != kRegOk) continue;
        listKeys(h, level + 1, out);
        reg.CloseKey(h);
    }
}

QStringList keysBelow(const QString& path) {
    QStringList keys;
    RegHandle h = 0;
    if (Registry::instance().OpenKey(RegRoot::CurrentUser, path, kKeyRead, h) != kRegOk) return keys;
    listKeys(h, 1, keys);
    Registry::instance().CloseKey(h);
    return keys;
}

// A path of the store's deepest keys, each name as long as that leaves the path.
QString deepestLongestPath() {
    const int nameLength = (RegFile::kMaxPathLength + 1) / RegFile::kMaxDepth - 1;
    return QStringList(RegFile::kMaxDepth, QString(nameLength, QLatin1Char('d'))).join(QLatin1Char('\\'));
}

TEST_F(RegistryTest, NamesAndPathsUpToTheirBoundsAndNoFurther) {
    const QString firstSpelling(200, QLatin1Char('s'));
    const QString respelt = QString(100, QChar(0xDF)) + QLatin1Char('\\');  // "ß" folds to "SS"
    const struct {
        const char* label;
        QString madeFirst;  // a key the store holds before
        QString longest;
        QString tooLong;
    } cases[] = {
        {"a key name", {}, QString(RegFile::kMaxNameLength, QLatin1Char('n')),
         QString(RegFile::kMaxNameLength + 1, QLatin1Char('n'))},
        {"a whole path", {}, pathOfLength(RegFile::kMaxPathLength), pathOfLength(RegFile::kMaxPathLength + 1)},
        // Counted as it is written: in the spelling the existing key was made with.
        {"a path through a key first spelt longer", firstSpelling,
         respelt + pathOfLength(RegFile::kMaxPathLength - 201), respelt + pathOfLength(RegFile::kMaxPathLength - 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m_folder = testing_support::freshFolder(QStringLiteral("registry/bounds/") + QLatin1String(c.label));
        reload();
        if (!c.madeFirst.isEmpty()) create(c.madeFirst);
        ASSERT_EQ(reg().SetValue(create(c.longest), QStringLiteral("V"), {kRegSz, QStringLiteral("at the bound")}), kRegOk);
        RegHandle h = 0;
        EXPECT_EQ(reg().CreateKey(RegRoot::CurrentUser, c.tooLong, h), kRegInvalidParameter);

        reload();
        EXPECT_EQ(filesInFolder(), QStringList{kUserFile});
        RegValue v;
        ASSERT_EQ(reg().QueryValue(open(c.longest), QStringLiteral("V"), v), kRegOk);
        EXPECT_EQ(v.data.toString(), QStringLiteral("at the bound"));
        EXPECT_EQ(reg().OpenKey(RegRoot::CurrentUser, c.tooLong, kKeyRead, h), kRegNotFound);
    }
}

TEST(RegFileTest, NamesAndPathsPastTheirBoundsAreRefusedWithTheirReason) {
    const struct {
        const char* label;
        QByteArray file;
        QString reason;  // empty: the file reads
    } cases[] = {
        {"longest name", keyFile({QString(RegFile::kMaxNameLength, QLatin1Char('n'))}), {}},
        {"name one character longer", nameTooLongFile(), QStringLiteral("line 2: key name longer than 255 characters")},
        {"longest path", keyFile({pathOfLength(RegFile::kMaxPathLength)}), {}},
        {"deepest keys with the longest names that fit", keyFile({deepestLongestPath()}), {}},
        {"path one character longer", pathTooLongFile(), QStringLiteral("line 2: key path longer than 32767 characters")},
        {"path longer as its keys were first spelt", respeltPathTooLongFile(),
         QStringLiteral("line 4: key path longer than 32767 characters")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RegNode top;
        top.addChild(QStringLiteral("Kept"));
        QString reason;
        EXPECT_EQ(RegFile::read(c.file, kRoot, top, reason), c.reason.isEmpty());
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(top.child(QStringLiteral("Kept")) != nullptr, !c.reason.isEmpty());
    }
}

TEST_F(RegistryTest, KeysHoldingNothingGetALineOnlyWithNothingBelowThem) {
    create(QStringLiteral("Software\\Tree\\Empty"));
    create(QStringLiteral("Software\\Tree\\Chain\\A\\B\\Leaf"));
    ASSERT_EQ(reg().SetValue(create(QStringLiteral("Software\\Tree\\Chain")), QStringLiteral("V"),
                             {kRegSz, QStringLiteral("kept")}),
              kRegOk);
    EXPECT_EQ(readFile(kUserFile), QByteArray("Windows Registry Editor Version 5.00\n\n"
                                              "[HKEY_CURRENT_USER\\Software\\Tree\\Chain]\n"
                                              "\"V\"=\"kept\"\n\n"
                                              "[HKEY_CURRENT_USER\\Software\\Tree\\Chain\\A\\B\\Leaf]\n\n"
                                              "[HKEY_CURRENT_USER\\Software\\Tree\\Empty]\n\n"));
    const QStringList keys = keysBelow(QStringLiteral("Software"));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("1:Tree"), QStringLiteral("2:Chain"), QStringLiteral("3:A"),
                                 QStringLiteral("4:B"), QStringLiteral("5:Leaf"), QStringLiteral("2:Empty")}));
    reload();
    EXPECT_EQ(keysBelow(QStringLiteral("Software")), keys);

    // Its last key below deleted, an empty key gets a line of its own and stays.
    ASSERT_EQ(reg().DeleteKey(RegRoot::CurrentUser, QStringLiteral("Software\\Tree\\Chain\\A\\B\\Leaf")), kRegOk);
    reload();
    EXPECT_EQ(subKeys(open(QStringLiteral("Software\\Tree\\Chain\\A"))), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(subKeys(open(QStringLiteral("Software\\Tree\\Chain\\A\\B"))).isEmpty());
}

TEST_F(RegistryTest, DeepTreeOfEmptyKeysListsEveryKeyAfterReloadFromAFileOfItsSize) {
    const QString deepest = deepestLongestPath();
    const QStringList names = deepest.split(QLatin1Char('\\'));
    create(deepest);
    // Keys beside the chain: an empty one high up, one with a value half way down.
    create(names.mid(0, 100).join(QLatin1Char('\\')) + QStringLiteral("\\Side"));
    const RegHandle middle = create(names.mid(0, 256).join(QLatin1Char('\\')));
    ASSERT_EQ(reg().SetValue(middle, QStringLiteral("V"), {kRegDword, quint32(7)}), kRegOk);
    // Below the first key: the rest of the chain, then the key beside it ("DDD..." sorts first).
    QStringList keys;
    for (int level = 1; level < RegFile::kMaxDepth; ++level) keys.append(QStringLiteral("%1:").arg(level) + names[level]);
    keys.append(QStringLiteral("100:Side"));

    reload();
    EXPECT_EQ(keysBelow(names.first()), keys);
    RegValue v;
    ASSERT_EQ(reg().QueryValue(open(names.mid(0, 256).join(QLatin1Char('\\'))), QStringLiteral("V"), v), kRegOk);
    EXPECT_EQ(v.data.toUInt(), 7u);
    // Three key lines, none longer than the longest path: not a line for each of the 513 keys.
    EXPECT_LT(readFile(kUserFile).size(), 3 * (RegFile::kMaxPathLength + 100));
}

}  // namespace
