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
#include <QStringList>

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
    // A key's name has at most this many characters, as in the system registry.
    static constexpr int kMaxNameLength = 255;
    // A key's path below the root (its names and the backslashes between them) has at most
    // this many characters. The system registry documents 255 a name and 512 levels, which
    // together would come to 131,071, but it hands a path on as one counted UTF-16 string,
    // which holds at most 32,767 characters. 128 levels of 255-character names fit
    // exactly. The paths this program writes are a few fixed names and at most two names
    // read from other keys: under 1,000 characters.
    static constexpr int kMaxPathLength = 32'767;

    // Writes a line for each key that holds values or has no sub-keys; any other key is
    // named by the lines of the keys below it, which the reader makes it from.
    static QByteArray write(const RegNode& top, const QString& rootName);
    // False, with a reason and `top` left unchanged, for text that is not a
    // well-formed file of that root or that names a key `pathFault` refuses.
    // Reading and writing take time in proportion to the file's size.
    static bool read(const QByteArray& bytes, const QString& rootName, RegNode& top, QString& reason);
    // Why the key at `path` below `top` cannot be kept (empty when it can): a name empty
    // or longer than kMaxNameLength, more than kMaxDepth levels, or a path longer than
    // kMaxPathLength as it would be written, where a key that exists keeps the spelling
    // it was made with (names compare without case: "ß" finds a key made as "ss").
    static QString pathFault(const RegNode& top, const QStringList& path);
    // Gives the value in its stored form (QString, QByteArray, quint32, QStringList),
    // or false when the data cannot be held by that type.
    static bool normalise(const RegValue& in, RegValue& out);
};

}  // namespace platform
