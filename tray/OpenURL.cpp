#include "OpenURL.h"

#include "platform/Dialogs.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenURL(const QString& url) {
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.host().isEmpty()) {
        platform::logLine(QStringLiteral("Sabrel: not opened (not a web address): ") + url);
        return false;
    }
    return QDesktopServices::openUrl(address);
}
