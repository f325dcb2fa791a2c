/*
 * Turns command-line texts into logon messages addressed to one user or to every user.
 * parseMessage reads USER:TITLE|MESSAGE with optional button pairs, and parseUrl reads USER:URL.
 * On a bad form each one writes the reason to the optional error text and returns nothing.
 */
#include "server/commands/LogonMessage.h"

#include <QStringList>

namespace netserver {

namespace {

constexpr int kPlainFields = 2;  // title, message

std::optional<LogonMessage> fail(QString* error, const QString& text) {
    if (error) *error = text;
    return std::nullopt;
}

}  // namespace

bool LogonMessage::isFor(const QString& userName) const {
    // "*" matches everyone; any other name is compared without regard to case.
    return user == QLatin1String(kEveryUser) || user.compare(userName, Qt::CaseInsensitive) == 0;
}

std::optional<LogonMessage> LogonMessage::parseMessage(const QString& text, QString* error) {
    const int colon = int(text.indexOf(QLatin1Char(':')));
    // The user part before the first colon must not be empty, so a missing colon or a colon at
    // index 0 fails; later colons belong to the message.
    if (colon <= 0) return fail(error, QStringLiteral("--server-message needs USER:TITLE|MESSAGE, got: ") + text);
    const QStringList fields = text.mid(colon + 1).split(QLatin1Char('|'));
    // Fields after the title and the message pair up as buttons. "T|M|A|a|B|b" gives 6 fields and
    // (6-2)/2 = 2 buttons; 5 fields fail the odd-count check below, as do more pairs than
    // ServerMessageParams::kButtons.
    const int buttons = (int(fields.size()) - kPlainFields) / 2;
    if (fields.size() < kPlainFields || (fields.size() - kPlainFields) % 2 != 0 ||
        buttons > ServerMessageParams::kButtons)
        return fail(error, QStringLiteral("--server-message needs TITLE|MESSAGE and up to three TEXT|URL pairs, got: ") +
                               text);
    LogonMessage m;
    m.user = text.left(colon);
    // Any button selects the kind with buttons; none selects the plain kind.
    m.message.kind = buttons > 0 ? ServerMessageParams::kWithButtons : ServerMessageParams::kPlain;
    m.message.title = fields.at(0);
    m.message.message = fields.at(1);
    for (int b = 0; b < buttons; ++b) {
        m.message.buttonText[b] = fields.at(kPlainFields + 2 * b);
        m.message.buttonUrl[b] = fields.at(kPlainFields + 2 * b + 1);
    }
    return m;
}

std::optional<LogonMessage> LogonMessage::parseUrl(const QString& text, QString* error) {
    const int colon = int(text.indexOf(QLatin1Char(':')));
    // The URL after the colon must not be empty, so "bob:" fails.
    if (colon <= 0 || colon == text.size() - 1)
        return fail(error, QStringLiteral("--server-url needs USER:URL, got: ") + text);
    LogonMessage m;
    m.user = text.left(colon);
    m.message.kind = ServerMessageParams::kAddress;
    m.message.url = text.mid(colon + 1);
    return m;
}

}  // namespace netserver
