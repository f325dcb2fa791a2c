#pragma once
// A settings store on disk in a folder of its own for each test, and the key paths and
// files the store's tests build.
#include "platform/RegFile.h"
#include "platform/Registry.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace registry_tests {

using namespace platform;

inline const QString kUserFile = QStringLiteral("HKEY_CURRENT_USER.reg");
inline const QString kMachineFile = QStringLiteral("HKEY_LOCAL_MACHINE.reg");

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = testing_support::freshFolder(QStringLiteral("registry/") +
                                                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        reg().setInMemory(false);
        reg().setDenyWrites(false);
        reg().setFolder(m_folder);
    }
    void TearDown() override {
        reg().setDenyWrites(false);
        reg().setInMemory(true);
    }
    static Registry& reg() { return Registry::instance(); }
    // Drops what is in memory so that the next call reads the files again.
    void reload() { reg().setFolder(m_folder); }

    RegHandle create(const QString& path, RegRoot root = RegRoot::CurrentUser) {
        RegHandle h = 0;
        EXPECT_EQ(reg().CreateKey(root, path, h), kRegOk) << path.toStdString();
        return h;
    }
    RegHandle open(const QString& path, quint32 access = kKeyRead, RegRoot root = RegRoot::CurrentUser) {
        RegHandle h = 0;
        EXPECT_EQ(reg().OpenKey(root, path, access, h), kRegOk) << path.toStdString();
        return h;
    }
    QStringList subKeys(RegHandle key) {
        QStringList names;
        QString name;
        for (int i = 0; reg().EnumKey(key, i, name) == kRegOk; ++i) names.append(name);
        return names;
    }
    QStringList filesInFolder() const { return QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile f(QDir(m_folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString& name) const {
        QFile f(QDir(m_folder).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString m_folder;
};

// A file with a key line for each of `paths` below the root, each with a value.
inline QByteArray keyFile(const QStringList& paths) {
    QByteArray text = "Windows Registry Editor Version 5.00\n";
    for (const QString& path : paths) text += "[HKEY_CURRENT_USER\\" + path.toUtf8() + "]\n\"V\"=\"bottom\"\n";
    return text;
}

// A key path of `depth` levels.
inline QString nestedPath(int depth) {
    QStringList names;
    for (int i = 0; i < depth; ++i) names.append(QStringLiteral("k"));
    return names.join(QLatin1Char('\\'));
}

// A file whose one key line nests `depth` keys below the root.
inline QByteArray nestedFile(int depth) { return keyFile({nestedPath(depth)}); }

// A key path of exactly `length` characters: names of 200, the last one shorter.
inline QString pathOfLength(int length) {
    QStringList names;
    for (; length > 201; length -= 201) names.append(QString(200, QLatin1Char('p')));
    names.append(QString(length, QLatin1Char('q')));
    return names.join(QLatin1Char('\\'));
}

// Files one step past a bound on names or paths.
inline QByteArray nameTooLongFile() { return keyFile({QString(RegFile::kMaxNameLength + 1, QLatin1Char('n'))}); }
inline QByteArray pathTooLongFile() { return keyFile({pathOfLength(RegFile::kMaxPathLength + 1)}); }
// The second line's path is within the bound as spelt, but the key it reaches was first
// spelt "ss..." for "\u00DF...", twice as long, and a path is written in its first spelling.
inline QByteArray respeltPathTooLongFile() {
    const QString first(200, QLatin1Char('s'));
    const QString again(100, QChar(0xDF));
    return keyFile({first, again + QLatin1Char('\\') + pathOfLength(RegFile::kMaxPathLength - 150)});
}

}  // namespace registry_tests
