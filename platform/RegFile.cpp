/*
 * Reads and writes a tree of RegNode keys as text in the registry export format: a fixed header
 * line, then one bracketed section per key path with name=data lines beneath it. write walks the
 * tree depth first and renders each value by its type. read decodes the bytes, joins continued
 * lines and rebuilds the tree in a scratch node, which replaces top's children and values only
 * once every line has parsed. Key and value names match without regard to case through fold.
 * pathFault is used by read, and normalise is offered to callers as the check for typed values.
 */
#include "RegFile.h"

#include <QStringDecoder>
#include <QStringList>

#include <QHash>

#include <limits>
#include <unordered_map>

namespace platform {
namespace {

// read requires this exactly, after trimming, as the first line that is neither blank nor a
// comment, and write emits it first.
const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

bool isLoneSurrogate(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate()) return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

QString quote(const QString& text) {
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F || isLoneSurrogate(text, i)) {
            out += QStringLiteral("\\u") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Two bytes per UTF-16 unit, low byte first, with no terminator added; callers append the NULs
// they need.
QByteArray utf16le(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// A trailing odd byte is ignored; valueFromBytes rejects odd sizes before calling this.
QString fromUtf16le(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return out;
}

QString hexList(const QByteArray& bytes) {
    QStringList parts;
    parts.reserve(bytes.size());
    for (const char b : bytes) parts.append(QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')));
    return parts.join(QLatin1Char(','));
}

// Renders one value's data by type. Dword 255 gives dword:000000ff, and expand text "A" gives
// hex(2):41,00,00,00 with its terminator. A list ["a","b"] gives each text with its NUL, then a
// closing NUL. Unknown types use hex(N) with N in hex, so type 11 gives hex(b):.
QString dataText(const RegValue& v) {
    switch (v.type) {
    case kRegSz:
        return quote(v.data.toString());
    case kRegDword:
        return QStringLiteral("dword:%1").arg(v.data.toUInt(), 8, 16, QLatin1Char('0'));
    case kRegBinary:
        return QStringLiteral("hex:") + hexList(v.data.toByteArray());
    case kRegExpandSz:
        return QStringLiteral("hex(2):") + hexList(utf16le(v.data.toString() + QChar(0)));
    case kRegMultiSz: {
        QString joined;
        const QStringList list = v.data.toStringList();
        for (const QString& s : list) joined += s + QChar(0);
        return QStringLiteral("hex(7):") + hexList(utf16le(joined + QChar(0)));
    }
    default:
        return QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexList(v.data.toByteArray());
    }
}

// `path` is the node's path from the root; it is grown and cut back again for each
// child, so no key's path is copied.
void writeNode(const RegNode& node, QString& path, QString& out) {
    // A section is written for a key with values or for a leaf key. An empty key with children is
    // left implicit, because reading its children's paths recreates it through addChild.
    if (!node.values.empty() || node.children.empty()) {
        out += QLatin1Char('[') + path + QStringLiteral("]\n");
        for (const RegNode::Entry& e : node.values)
            out += (e.name.isEmpty() ? QStringLiteral("@") : quote(e.name)) + QLatin1Char('=') + dataText(e.value) +
                   QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    const qsizetype length = path.size();
    for (const auto& [folded, child] : node.children) {
        path += QLatin1Char('\\') + child->name;
        writeNode(*child, path, out);
        path.truncate(length);
    }
}

// A cursor over one line of the file.
class LineReader {
public:
    // Holds a reference, so the line must outlive the reader.
    explicit LineReader(const QString& line) : m_line(line) {}
    bool atEnd() const { return m_pos >= m_line.size(); }
    bool take(QStringView prefix) {
        if (!QStringView(m_line).mid(m_pos).startsWith(prefix)) return false;
        m_pos += prefix.size();
        return true;
    }
    QStringView rest() const { return QStringView(m_line).mid(m_pos); }
    bool quoted(QString& out) {
        if (!take(u"\"")) return false;
        out.clear();
        while (m_pos < m_line.size()) {
            const QChar c = m_line.at(m_pos++);
            if (c == QLatin1Char('"')) return true;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            if (m_pos >= m_line.size()) return false;
            const QChar e = m_line.at(m_pos++);
            if (e == QLatin1Char('\\') || e == QLatin1Char('"')) {
                out += e;
            } else if (e == QLatin1Char('u')) {
                bool ok = false;
                const uint code = m_line.mid(m_pos, 4).toUInt(&ok, 16);
                if (!ok || m_line.mid(m_pos, 4).size() != 4) return false;
                out += QChar(char16_t(code));
                m_pos += 4;
            } else {
                return false;
            }
        }
        return false;
    }

private:
    const QString& m_line;
    qsizetype m_pos = 0;
};

// Blank text is an empty byte list. Each comma-separated part must be one or two hex digits, so
// "0a, ff" gives two bytes and "100" fails.
bool parseHexList(QStringView text, QByteArray& out) {
    out.clear();
    if (text.trimmed().isEmpty()) return true;
    for (QStringView part : text.split(u',')) {
        part = part.trimmed();
        bool ok = false;
        const uint b = part.toUInt(&ok, 16);
        if (!ok || part.size() > 2 || b > 0xFF) return false;
        out.append(char(b));
    }
    return true;
}

// Typed value from the bytes of a hex(N) form.
bool valueFromBytes(int type, const QByteArray& bytes, RegValue& out) {
    // String forms drop one NUL terminator. Odd byte counts cannot be UTF-16 and are rejected.
    out.type = type;
    switch (type) {
    case kRegSz:
    case kRegExpandSz: {
        if (bytes.size() % 2 != 0) return false;
        QString s = fromUtf16le(bytes);
        if (s.endsWith(QChar(0))) s.chop(1);
        out.data = s;
        return true;
    }
    case kRegMultiSz: {
        if (bytes.size() % 2 != 0) return false;
        QString s = fromUtf16le(bytes);
        if (s.endsWith(QChar(0))) s.chop(1);  // the list's closing terminator
        QStringList list;
        qsizetype start = 0;
        // Splitting happens after the closing NUL is dropped. Bytes for a\0b\0\0 give "a" and "b",
        // a lone \0\0 gives an empty list, and \0\0\0\0 gives one empty text, matching what
        // dataText writes.
        while (start < s.size()) {
            qsizetype end = s.indexOf(QChar(0), start);
            if (end < 0) end = s.size();
            list.append(s.mid(start, end - start));
            start = end + 1;
        }
        out.data = list;
        return true;
    }
    case kRegDword:
        if (bytes.size() != 4) return false;
        // Little endian: 01,00,00,00 reads as 1.
        out.data = quint32(quint8(bytes[0]) | (quint8(bytes[1]) << 8) | (quint8(bytes[2]) << 16) |
                           (quint32(quint8(bytes[3])) << 24));
        return true;
    default:
        out.data = bytes;
        return true;
    }
}

// Tries the three data forms in turn. A quoted text must end the line, dword takes up to eight hex
// digits, and hex( reads its type in hex before the byte list.
bool parseData(LineReader& r, RegValue& out) {
    QString text;
    if (r.quoted(text)) {
        out = RegValue{kRegSz, text};
        return r.rest().trimmed().isEmpty();
    }
    if (r.take(u"dword:")) {
        const QStringView digits = r.rest().trimmed();
        bool ok = false;
        const uint v = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8) return false;
        out = RegValue{kRegDword, quint32(v)};
        return true;
    }
    int type = kRegBinary;
    if (r.take(u"hex(")) {
        const QStringView rest = r.rest();
        const qsizetype close = rest.indexOf(u')');
        bool ok = false;
        // For "hex(2):61" the rest is "2):61", close is 1 and the type is 2. "hex():" gives close
        // 0 and fails because ok stays false.
        type = close > 0 ? rest.left(close).toInt(&ok, 16) : 0;
        if (!ok || type < 0) return false;
        // Steps past the type digits and the closing bracket, so the colon comes next.
        r.take(rest.left(close + 1));
        if (!r.take(u":")) return false;
    } else if (!r.take(u"hex:")) {
        return false;
    }
    QByteArray bytes;
    return parseHexList(r.rest(), bytes) && valueFromBytes(type, bytes, out);
}

QString decodeFile(const QByteArray& bytes, bool& ok) {
    // A leading FF FE selects UTF-16LE, and anything else is decoded as UTF-8. Any decoding error
    // makes read fail.
    const bool utf16 = bytes.startsWith("\xFF\xFE");
    QStringDecoder decoder(utf16 ? QStringDecoder::Utf16LE : QStringDecoder::Utf8);
    QString text = decoder(bytes);
    ok = !decoder.hasError();
    return text;
}

// Physical lines, CR LF or LF, with "\"-continued lines joined. A long value is
// continued over many lines, so each piece is appended to the line it continues.
QStringList logicalLines(const QString& text) {
    // Continuation lines are trimmed before joining, so the indentation of a wrapped hex list
    // drops out: "hex:01,\" followed by "  02" gives "hex:01,02". A last line still ending in a
    // backslash keeps it.
    QStringList lines;
    QString pending;
    bool continuing = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        pending += continuing ? line.trimmed() : line;
        continuing = pending.endsWith(QLatin1Char('\\'));
        if (continuing) {
            pending.chop(1);
            continue;
        }
        lines.append(std::move(pending));
        pending = QString();
    }
    if (continuing) lines.append(pending + QLatin1Char('\\'));
    return lines;
}

}  // namespace

// Names compare by their upper-case form, so "Run" and "RUN" name the same key or value.
QString RegNode::fold(const QString& name) { return name.toUpper(); }

RegNode* RegNode::child(const QString& childName) const {
    const auto it = children.find(fold(childName));
    return it == children.end() ? nullptr : it->second.get();
}

RegNode& RegNode::addChild(const QString& childName) {
    // operator[] makes an empty slot for a new folded name, and it is filled once. A later call
    // with other casing returns the existing child and keeps its first spelling.
    std::unique_ptr<RegNode>& slot = children[fold(childName)];
    if (!slot) {
        slot = std::make_unique<RegNode>();
        slot->name = childName;
    }
    return *slot;
}

// A linear scan that folds each stored name; read keeps its own index instead.
RegNode::Entry* RegNode::value(const QString& valueName) {
    const QString key = fold(valueName);
    for (Entry& e : values)
        if (fold(e.name) == key) return &e;
    return nullptr;
}

const RegNode::Entry* RegNode::value(const QString& valueName) const {
    return const_cast<RegNode*>(this)->value(valueName);
}

// The header, a blank line, then the sections under rootName, returned as UTF-8.
QByteArray RegFile::write(const RegNode& top, const QString& rootName) {
    QString out = kHeader + QStringLiteral("\n\n");
    QString path = rootName;
    writeNode(top, path, out);
    return out.toUtf8();
}

bool RegFile::read(const QByteArray& bytes, const QString& rootName, RegNode& top, QString& reason) {
    bool decoded = false;
    const QString text = decodeFile(bytes, decoded);
    if (!decoded) {
        reason = QStringLiteral("the text is not valid UTF-8");
        return false;
    }
    // Parsed into a scratch tree, so top is untouched when any line fails.
    RegNode fresh;
    fresh.name = top.name;
    RegNode* current = nullptr;
    // Where each value read so far stands in its key, by folded name: a key with many
    // values is read without a scan of them per line. (Every key here starts empty.)
    std::unordered_map<const RegNode*, QHash<QString, qsizetype>> valueIndex;
    bool headerSeen = false;
    // Counts logical lines, so after a continued line the number in reason runs behind the
    // physical line.
    int lineNumber = 0;
    for (const QString& line : logicalLines(text)) {
        ++lineNumber;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) continue;
        const auto fail = [&](const QString& what) {
            reason = QStringLiteral("line %1: %2").arg(lineNumber).arg(what);
            return false;
        };
        if (!headerSeen) {
            if (trimmed != kHeader) return fail(QStringLiteral("missing header"));
            headerSeen = true;
            continue;
        }
        // With rootName "root", "[ROOT\A\B]" opens A\B below fresh and creates any missing keys,
        // while "[ROOT]" alone selects fresh itself. Repeating a key reopens the same node.
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']'))) return fail(QStringLiteral("unclosed key"));
            const QStringList parts = trimmed.mid(1, trimmed.size() - 2).split(QLatin1Char('\\'));
            if (RegNode::fold(parts.first()) != RegNode::fold(rootName))
                return fail(QStringLiteral("key of another root"));
            const QStringList path = parts.mid(1);
            if (const QString fault = pathFault(fresh, path); !fault.isEmpty()) return fail(fault);
            current = &fresh;
            for (const QString& name : path) current = &current->addChild(name);
            continue;
        }
        if (!current) return fail(QStringLiteral("value outside a key"));
        LineReader r(trimmed);
        QString name;
        if (!r.take(u"@") && !r.quoted(name)) return fail(QStringLiteral("bad value name"));
        if (!r.take(u"=")) return fail(QStringLiteral("missing '='"));
        RegValue value;
        if (!parseData(r, value)) return fail(QStringLiteral("bad value data"));
        // Node pointers stay valid as the tree grows, because each child is held by its own
        // unique_ptr.
        QHash<QString, qsizetype>& index = valueIndex[current];
        const QString folded = RegNode::fold(name);
        // A repeated value name replaces the earlier data in place and keeps the first name's
        // spelling and position.
        if (const auto at = index.constFind(folded); at != index.cend()) {
            current->values[size_t(*at)].value = value;
        } else {
            index.insert(folded, qsizetype(current->values.size()));
            current->values.push_back({name, value});
        }
    }
    // Input with only blank or comment lines never reaches the header check inside the loop.
    if (!headerSeen) {
        reason = QStringLiteral("missing header");
        return false;
    }
    // top keeps its own name; only its contents are replaced.
    top.children = std::move(fresh.children);
    top.values = std::move(fresh.values);
    return true;
}

// Checks a key path below top against kMaxDepth, kMaxNameLength and kMaxPathLength. A key that
// already exists counts with its stored name. ["Software","App"] gives one separator plus 8 plus
// 3, which is 12.
QString RegFile::pathFault(const RegNode& top, const QStringList& path) {
    if (path.size() > kMaxDepth) return QStringLiteral("key nested deeper than %1 levels").arg(kMaxDepth);
    qsizetype length = path.size() - 1;  // the separators
    const RegNode* node = &top;
    for (const QString& name : path) {
        if (name.isEmpty()) return QStringLiteral("empty key name");
        if (name.size() > kMaxNameLength)
            return QStringLiteral("key name longer than %1 characters").arg(kMaxNameLength);
        node = node ? node->child(name) : nullptr;
        length += node ? node->name.size() : name.size();
    }
    if (length > kMaxPathLength) return QStringLiteral("key path longer than %1 characters").arg(kMaxPathLength);
    return {};
}

// Coerces a value to the data kind its type stores. Null text becomes empty, and list texts must
// not hold a NUL. A dword takes -2^31 through 2^32-1, with negatives wrapping, so -1 becomes
// 0xFFFFFFFF. Other non-negative types become bytes.
bool RegFile::normalise(const RegValue& in, RegValue& out) {
    out.type = in.type;
    switch (in.type) {
    case kRegSz:
    case kRegExpandSz:
        if (!in.data.isNull() && !in.data.canConvert<QString>()) return false;
        out.data = in.data.toString();
        return true;
    case kRegMultiSz: {
        if (!in.data.isNull() && !in.data.canConvert<QStringList>()) return false;
        const QStringList list = in.data.toStringList();
        for (const QString& s : list)
            if (s.contains(QChar(0))) return false;  // the terminator cannot be part of a text
        out.data = list;
        return true;
    }
    case kRegDword: {
        bool ok = false;
        const qlonglong v = in.data.toLongLong(&ok);
        if (!ok || v < std::numeric_limits<qint32>::min() || v > qlonglong(std::numeric_limits<quint32>::max()))
            return false;
        out.data = quint32(v);
        return true;
    }
    default:
        if (in.type < 0) return false;
        if (!in.data.isNull() && !in.data.canConvert<QByteArray>()) return false;
        out.data = in.data.toByteArray();
        return true;
    }
}

}  // namespace platform
