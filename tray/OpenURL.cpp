/*
 * Checks that a text is an http or https address with a host, and only then hands it to the
 * desktop's URL handler.
 */
#include "OpenURL.h"

#include "platform/Dialogs.h"

#include <QDesktopServices>
#include <QUrl>

bool IsWebAddress(const QString& url) {
    // Strict parsing makes a malformed address invalid rather than tolerantly corrected; the
    // scheme is lowercased, so "HTTPS" passes.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !address.host().isEmpty();
}

bool OpenURL(const QString& url) {
    if (!IsWebAddress(url)) {
        // A refused address is only logged; nothing is opened.
        platform::logLine(QStringLiteral("Sabrel: not opened (not a web address): ") + url);
        return false;
    }
    return QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}
