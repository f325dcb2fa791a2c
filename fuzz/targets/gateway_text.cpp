// The public networks' text rules that see a peer's bytes: a received message made
// text (with or without markup), and a text escaped for the AOL/ICQ network and cut
// into pieces. The first byte picks the piece length (1 to 64) and whether the text
// is marked up; the rest is the UTF-8 text.
//
// Checked: a received text is at most twice as long as what came (a lone CR becomes
// CR LF, "<p>" two of them) and holds no lone CR; the escaping undoes to the text;
// every piece of a cut is within the length (but for one character of two units when
// the length is 1: a cut never splits a character), and from a length that holds the
// longest entity on, no piece splits an entity.
#include "FuzzInput.h"

#include "sdk/gateway/GatewayText.h"

#include <QStringList>

#include <array>

namespace {

constexpr int kLongestEntity = 6;  // "&quot;"

bool noLoneCr(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n'))) return false;
    return true;
}

QString unescape(QString text) {
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// In an escaped text whose own characters held no ";", every "&" opens an entity and
// every ";" closes one: a piece holds each of its entities whole.
bool entitiesWhole(const QString& piece) {
    static const std::array<QString, 4> entities = {QStringLiteral("&amp;"), QStringLiteral("&quot;"),
                                                     QStringLiteral("&gt;"), QStringLiteral("&lt;")};
    qsizetype closed = 0;  // the ";" an entity already accounted for
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i] == QLatin1Char('&')) {
            bool whole = false;
            for (const QString& e : entities)
                if (QStringView(piece).mid(i).startsWith(e)) {
                    whole = true;
                    closed = i + e.size() - 1;
                    break;
                }
            if (!whole) return false;
        } else if (piece[i] == QLatin1Char(';') && i != closed) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Selected in(data, size);
    const QString text = QString::fromUtf8(in.rest.bytes());
    const bool html = in.selector & 0x40;
    const int maxLength = 1 + (in.selector & 0x3f);

    const QString received = GatewayText::ReceivedText(text, html);
    if (received.size() > 2 * text.size() || !noLoneCr(received)) __builtin_trap();

    const bool quote = in.selector & 0x80;
    const QString escaped = GatewayText::EscapeHtml(text, quote);
    if (unescape(escaped) != text) __builtin_trap();

    const QStringList pieces = GatewayText::SplitEscaped(escaped, maxLength);
    if (escaped.size() >= maxLength)
        for (const QString& piece : pieces)
            if (piece.size() > maxLength && !(maxLength == 1 && piece.size() == 2 && piece[0].isHighSurrogate()))
                __builtin_trap();

    // The same cut over a text without ";" of its own, where every entity is known.
    QString plain = text;
    plain.replace(QLatin1Char(';'), QLatin1Char(','));
    const QStringList cut = GatewayText::SplitEscaped(GatewayText::EscapeHtml(plain, quote), maxLength);
    if (maxLength >= kLongestEntity)
        for (const QString& piece : cut)
            if (!entitiesWhole(piece)) __builtin_trap();
    return 0;
}
