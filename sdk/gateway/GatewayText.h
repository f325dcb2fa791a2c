#pragma once
// Text rules the public-network contacts and handlers share: how a received
// message becomes the text the application sees, and how the AOL/ICQ network's
// escaped messages are cut.
#include <QString>
#include <QStringList>

namespace GatewayText {

// The marker that holds CR LF pairs while lone CRs are widened.
inline constexpr char kLineMarker[] = "(xxxyyyzzz1234567890mnzxaskj)";

// Markup to text (Types::HTML2Str; skipped for a text the network marks as
// plain), then a lone CR becomes CR LF; CR LF pairs and lone LFs stay. A marker
// in the text itself becomes CR LF too.
QString ReceivedText(const QString& text, bool html = true);

// The AOL/ICQ escaping: "&" first (so no entity is escaped twice), then the
// double quote when `quote`, then ">" and "<".
QString EscapeHtml(const QString& text, bool quote);

// Cuts an escaped text by the rules of Types::SplitMessage (a text shorter than
// maxLength is one piece; else each window is cut at its last blank or CR, which
// is dropped with the LF after it; empty pieces are skipped), except that a
// window without a break is cut before an entity it would split; nor is a
// surrogate pair ever split. No piece is longer than maxLength.
QStringList SplitEscaped(const QString& escaped, int maxLength);

}  // namespace GatewayText
