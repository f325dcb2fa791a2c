/*
 * Builds the signature HTML from the caller's values: the host is checked, the user name
 * percent-encoded and the network number turned into short text, both placed in a chat link and an
 * image link, and the link text escaped for HTML; kind 2 wraps the anchor in code-block comments,
 * any other kind in a full page.
 */
#include "tray/signature/SignatureHtml.h"

#include <QRegularExpression>

namespace Sabrel {
namespace SignatureHtml {

QString singleText(float value) {
    // The float widens to double, but 7 significant digits give back its short form: 0.1f prints
    // "0.1", and 12345678 prints "1.234568e+07" before the E swap.
    QString text = QString::number(double(value), 'g', 7);
    text.replace(QLatin1Char('e'), QLatin1Char('E'));
    return text;
}

bool isHostName(const QString& host) {
    // Labels of letters, digits and inner hyphens, joined by dots; an optional port.
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?(?::[0-9]{1,5})?$"));
    constexpr int kMaxNameLength = 253 + 6;  // a host name, a colon and a port
    // Each label is 1 to 63 characters, and a trailing dot and a port of up to five digits are
    // allowed; "panel.example.org:8080" passes, "user@host" and "host/x" fail.
    return host.size() <= kMaxNameLength && pattern.match(host).hasMatch();
}

// UTF-8 first, then percent-encoding: "José A" becomes "Jos%C3%A9%20A".
QString urlValue(const QString& value) { return QString::fromLatin1(value.toUtf8().toPercentEncoding()); }

QString htmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace SignatureHtml

QString GenerarHTML(int i, const SignatureValues& values) {
    using namespace SignatureHtml;
    // Only a plain host name goes between "http://" and the path: anything else could
    // change the address's scheme, user part or path, so it is left out.
    const QString host = isHostName(values.webHost) ? values.webHost : QString();
    const QString user = urlValue(values.userName);
    const QString network = singleText(values.networkNumber);
    const QString chatLink = QStringLiteral("http://") + host + QStringLiteral("/WebPanel/WebChat.asp?NombreUsuario=") +
                             user + QStringLiteral("&NumeroSerie=") + network + QStringLiteral("&LangId=") +
                             QStringLiteral("1");
    const QString imageLink = QStringLiteral("http://") + host + QStringLiteral("/WebPanel/MailPanel.asp?User=") + user +
                              QStringLiteral("&NumS=") + network + QStringLiteral("&LangId=") + QStringLiteral("1") +
                              values.imageSuffix;
    const QString anchor = QStringLiteral("<a target='_blank' href='") + chatLink + QStringLiteral("'><img src='") +
                           imageLink + QStringLiteral("' border='0'>") + htmlText(values.linkText) +
                           QStringLiteral("</a>");
    const QString crlf = QStringLiteral("\r\n");
    // Both forms end lines with CR LF; the code-block form has a blank line before and after the
    // anchor.
    if (i == kWebsiteCode)
        return QStringLiteral("<!--- CODE STARTS HERE --->") + crlf + crlf + anchor + crlf + crlf +
               QStringLiteral("<!--- CODE ENDS HERE --->");
    return QStringLiteral("<html>") + crlf + QStringLiteral("<head></head>") + crlf +
           QStringLiteral("<body><FONT face=Arial size=2>") + crlf + anchor + QStringLiteral("</FONT></body></html>");
}

}  // namespace Sabrel
