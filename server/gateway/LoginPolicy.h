#pragma once
// Which login reply a user gets. By default every login whose password checks out
// is accepted; rules given on the command line ("user:rule", "*" for every user)
// answer with a redirect, a refusal code or an acceptance that carries a further
// reply, so the tests can drive every branch of a client's login.
//   rule: "accept" | "1:<a.b.c.d>" (redirect) | "50:<number>" | "<code>:<text>" |
//         "<code>" | "0+<rule>" (accept with a further reply)
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace netserver {

struct ReplyRule {
    enum class Kind { Accept, Redirect, Code };
    Kind kind = Kind::Accept;
    quint8 code = 0;         // Code: the reply code
    QByteArray rest;         // Code: the bytes behind the code (a text and its zero byte, or a 16-bit number)
    quint32 redirectIP = 0;  // Redirect: the login server to use instead (socket-address order)
    QByteArray further;      // Accept: a plain reply that follows the web server name; empty = none

    // The plain reply of a Code or Redirect rule.
    QByteArray plainReply() const;
};

class LoginPolicy {
public:
    static std::optional<ReplyRule> parseRule(const QString& ruleText, QString* error);

    // "user:rule"; false with a message when it cannot be read.
    bool addRule(const QString& userAndSpec, QString* error);

    // The rule for a user's login aimed at targetIP. A redirect rule is kept only while
    // the login is not yet aimed at the server it names: the new attempt it causes is
    // accepted.
    ReplyRule ruleFor(const QString& user, quint32 targetIP) const;

private:
    QHash<QString, ReplyRule> m_rules;  // keys case-folded; "*" for every user
};

}  // namespace netserver
