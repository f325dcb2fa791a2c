/*
 * Turns the shared proxy settings into an HttpClient proxy setup: portOf reads a leading decimal
 * port from the PROXYPORT text, and apply chooses the mode by whether a logon is set.
 */
#include "transport/HttpProxySetup.h"

#include "platform/Error.h"
#include "transport/TransportSettings.h"

namespace Pelorin {

namespace {

constexpr int kOverflow = 6;
constexpr int kHighestPort = 65535;

}  // namespace

int HttpProxySetup::portOf(const QString& text) {
    const QString trimmed = text.trimmed();
    // Only ASCII digits are counted, because isDigit also accepts other Unicode digits; for "
    // 8080x", trimming then counting gives 4 digits.
    qsizetype digits = 0;
    while (digits < trimmed.size() && trimmed.at(digits).isDigit() && trimmed.at(digits).unicode() < 128) ++digits;
    bool ok = false;
    // No leading digits gives port 0 without error, while "70000" or a run too long for qint64
    // throws.
    const qint64 port = digits == 0 ? 0 : trimmed.left(digits).toLongLong(&ok);
    if (digits > 0 && (!ok || port > kHighestPort))
        throw platform::Error(kOverflow, QStringLiteral("Overflow"), QStringLiteral("Pelorin"));
    return int(port);
}

QString HttpProxySetup::apply(platform::HttpClient& client) {
    const TransportSettings& s = TransportSettings::instance();
    // The port is parsed only after this check, so a bad port with no server set never throws.
    if (s.PROXYSERVER.trimmed().isEmpty()) return QStringLiteral("Using Basic HTTP mode");
    const int port = portOf(s.PROXYPORT);
    QString trace;
    if (!s.PROXYLOGON.isEmpty()) {
        trace = QStringLiteral("Using Socks 5 mode");
        client.setProxyType(platform::HttpClient::kProxySocks5);
        client.setProxyUser(s.PROXYLOGON);
        client.setProxyPassword(s.PROXYPWD);
    } else {
        trace = QStringLiteral("Using Firewall mode");
        client.setProxyType(platform::HttpClient::kProxyFirewall);
    }
    client.setProxyHost(s.PROXYSERVER.trimmed());
    client.setProxyPort(port);
    return trace;
}

}  // namespace Pelorin
