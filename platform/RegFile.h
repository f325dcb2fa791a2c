#pragma once
// The key tree of one registry root and its regedit-style text form:
//   Windows Registry Editor Version 5.00
//   [HKEY_CURRENT_USER\Software\Key]
//   @="default"            "Name"="text"        "N"=dword:0000010a
//   "B"=hex:01,ff          "E"=hex(2):...       "M"=hex(7):...
// Texts escape \\, \" and, as \uXXXX, control characters and lone surrogates.
#include "platform/Registry.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace platform {

struct RegNode {
    struct Entry {
        QString name;
        RegValue value;
    };
    QString name;                                         // case as first created
    std::map<QString, std::unique_ptr<RegNode>> children;  // by folded name, so in sorted order
    std::vector<Entry> values;                             // in the order they were first set

    // The comparison form of a key or value name.
    static QString fold(const QString& name);

    RegNode* child(const QString& childName) const;
    RegNode& addChild(const QString& childName);  // the existing child when there is one
    Entry* value(const QString& valueName);
    const Entry* value(const QString& valueName) const;
};

class RegFile {
public:
    // Keys nest at most this many levels below the root; a deeper file is refused.
    static constexpr int kMaxDepth = 512;

    static QByteArray write(const RegNode& top, const QString& rootName);
    // False, with a reason and `top` left unchanged, for text that is not a
    // well-formed file of that root or that nests keys deeper than kMaxDepth.
    // Reading and writing take time in proportion to the file's size.
    static bool read(const QByteArray& bytes, const QString& rootName, RegNode& top, QString& reason);
    // Gives the value in its stored form (QString, QByteArray, quint32, QStringList),
    // or false when the data cannot be held by that type.
    static bool normalise(const RegValue& in, RegValue& out);
};

}  // namespace platform
