// Peer-controlled names on the gateways: a network user name made a JID node and a
// node (as a peer's JID carries it) made a user name. The first byte picks how the
// rest is read: UTF-8, or UTF-16 code units as they come (lone surrogates included).
//
// Checked: a node holds none of the characters it escapes, and its user name is the
// lower-cased name, whose node is that node again; a peer's node, made a user name,
// is never longer than it was.
#include "FuzzInput.h"

#include "platform/gateways/NetworkMaps.h"

namespace {

const QString kEscaped = QStringLiteral(" \"&'/:<>@");

bool noPlainEscapedCharacter(const QString& node) {
    for (qsizetype i = 0; i < node.size(); ++i) {
        if (kEscaped.contains(node[i])) return false;
        // A backslash only opens an escape of two hex digits.
        if (node[i] == QLatin1Char('\\') && i + 2 >= node.size()) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    const QByteArray bytes = in.rest.bytes();
    const QString name = (in.selector & 1)
                             ? QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2)
                             : QString::fromUtf8(bytes);

    const QString node = gateways::jidNode(name);
    if (!noPlainEscapedCharacter(node)) __builtin_trap();
    const QString back = gateways::userOfNode(node);
    if (back != name.toLower() || gateways::jidNode(back) != node) __builtin_trap();
    if (name.isEmpty() != node.isEmpty()) __builtin_trap();

    // The name read as a peer's node.
    if (gateways::userOfNode(name).size() > name.size()) __builtin_trap();
    return 0;
}
