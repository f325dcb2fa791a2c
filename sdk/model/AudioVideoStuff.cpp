/*
 * Builds participant names, room names and page addresses for voice and video chats. Sanitize
 * reduces text to ASCII letters, digits and underscores. NuevoVoiceChat appends random numbers to
 * the two sanitized names and joins them into the room name. pageAddress assembles the query from
 * these and the session's web server and application id. The name maker and the voice builder
 * catch failures and report them; the video builder lets them reach its caller.
 */
#include "AudioVideoStuff.h"

#include "platform/Error.h"
#include "sdk/model/Globals.h"
#include "sdk/session/IMApp.h"

#include <QRandomGenerator>

#include <cmath>
#include <exception>

namespace AudioVideoStuff {
namespace {

bool plain(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// generateDouble is in [0,1), so after rounding the result is 0 to kRandomRange. For example,
// 0.123456 gives 12346.
QString randomNumber() {
    return QString::number(qint64(std::nearbyint(QRandomGenerator::global()->generateDouble() * kRandomRange)));
}

// Must be called from inside a catch block, since it reads std::current_exception(). The reported
// text is the number, a space, the description, " en " and the place.
void report(const char* where) {
    const platform::Error e = platform::toError(std::current_exception(), QString::fromLatin1(Globals::kLibraryName));
    Globals::ReportError(QString::number(e.number()) + QLatin1Char(' ') + e.description() + QStringLiteral(" en ") +
                         QLatin1String(where));
}

// Sanitizing names that NuevoVoiceChat produced changes nothing, since they are already plain and
// start with a capital or an underscore.
QString pageAddress(IMApp& app, const char* page, const QString& M, const QString& H, const QString& R) {
    return app.WebServer() + QLatin1String(page) + QStringLiteral("?mid=") + Sanitize(M) + QStringLiteral("&hid=") +
           Sanitize(H) + QStringLiteral("&r=") + Sanitize(R) + QStringLiteral("&SN=") + app.ApplicationId() +
           QStringLiteral("&lang=1");
}

}  // namespace

QString Sanitize(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character outside the basic plane is one character, not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        out.append(plain(c) ? c : QLatin1Char('_'));
    }
    if (out.isEmpty()) return out;
    // For example, "7up" becomes "_7up". Only the first character is upper-cased, so "bob smith"
    // becomes "Bob_smith".
    if (out.at(0).isDigit()) return QLatin1Char('_') + out;
    out[0] = out.at(0).toUpper();
    return out;
}

void NuevoVoiceChat(const QString& ownName, const QString& contactName, QString& M, QString& H, QString& R) {
    try {
        M = Sanitize(ownName) + randomNumber();
        H = Sanitize(contactName) + randomNumber();
        // With M "Ann123" and H "Bob456", the room is "Ann123_Bob456".
        R = Sanitize(M + QLatin1Char('_') + H);
    } catch (...) {
        report("NuevoVoiceChat");
    }
}

QString GenerarVoiceChatUrl(IMApp& app, const QString& M, const QString& H, const QString& /*ownName*/,
                            const QString& /*contactName*/, const QString& R) {
    try {
        return pageAddress(app, kVoicePage, M, H, R);
    } catch (...) {
        // After reporting, the caller receives an empty address.
        report("GenerarVoiceChatUrl");
        return {};
    }
}

QString GenerarVideoChatUrl(IMApp& app, const QString& M, const QString& H, const QString& /*ownName*/,
                            const QString& /*contactName*/, const QString& R) {
    // There is no try block here, unlike the voice builder, so a failure in pageAddress reaches
    // the caller.
    return pageAddress(app, kVideoPage, M, H, R);
}

}  // namespace AudioVideoStuff
