/*
 * Turns rule text into ReplyRules and picks one per login: addRule stores a parsed rule under the
 * case-folded user name, and ruleFor looks the name up, falling back to the "*" rule and then to a
 * plain acceptance.
 */
#include "server/gateway/LoginPolicy.h"

#include "platform/Util.h"
#include "transport/ByteLayout.h"
#include "transport/LoginCodec.h"

namespace netserver {

namespace {

constexpr quint8 kDeferredRetryCode = 50;  // carries a 16-bit number, every other code a text
const QString kAllUsers = QStringLiteral("*");

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

QByteArray ReplyRule::plainReply() const {
    if (kind == Kind::Redirect) return Pelorin::LoginCodec::redirectReply(redirectIP);
    return Pelorin::LoginCodec::codeReply(code, rest);
}

std::optional<ReplyRule> LoginPolicy::parseRule(const QString& ruleText, QString* error) {
    ReplyRule rule;
    if (ruleText == QLatin1String("accept") || ruleText == QLatin1String("0")) return rule;

    if (ruleText.startsWith(QLatin1String("0+"))) {
        const std::optional<ReplyRule> nested = parseRule(ruleText.mid(2), error);
        if (!nested) return std::nullopt;
        if (nested->kind == ReplyRule::Kind::Accept) {
            fail(error, QStringLiteral("A further reply must be a redirect or a code: ") + ruleText);
            return std::nullopt;
        }
        rule.further = nested->plainReply();
        // A client reads the bytes behind the name as a further reply only when more
        // than 8 of them follow.
        if (rule.further.size() < Pelorin::LoginCodec::kFurtherReplyMinimum)
            rule.further.append(QByteArray(Pelorin::LoginCodec::kFurtherReplyMinimum - rule.further.size(), '\0'));
        return rule;
    }

    // Only the first colon splits: "20:a:b" gives code 20 and text "a:b".
    const int colon = int(ruleText.indexOf(QLatin1Char(':')));
    const QString codeText = colon < 0 ? ruleText : ruleText.left(colon);
    bool ok = false;
    const uint code = codeText.toUInt(&ok);
    if (!ok || code > 255) {
        fail(error, QStringLiteral("Not a reply code: ") + ruleText);
        return std::nullopt;
    }
    const QString arg = colon < 0 ? QString() : ruleText.mid(colon + 1);

    if (code == Pelorin::LoginCodec::kReplyRedirect) {
        const quint32 ip = Nodrix::Util::TextToIP(arg);
        // Text that TextToIP reads as 0, a missing address included, is refused.
        if (ip == 0) {
            fail(error, QStringLiteral("A redirect needs a dotted address: ") + ruleText);
            return std::nullopt;
        }
        rule.kind = ReplyRule::Kind::Redirect;
        rule.redirectIP = ip;
        return rule;
    }

    rule.kind = ReplyRule::Kind::Code;
    rule.code = quint8(code);
    // A bare code such as "12" has an empty rest.
    if (colon < 0) return rule;
    if (code == kDeferredRetryCode) {
        const int number = arg.toInt(&ok);
        // Signed and unsigned 16-bit values are both taken; the qint16 cast keeps the low 16 bits,
        // so 65535 goes out as the same bytes as -1.
        if (!ok || number < -32768 || number > 65535) {
            fail(error, QStringLiteral("Code 50 needs a 16-bit number: ") + ruleText);
            return std::nullopt;
        }
        Pelorin::ByteLayout::appendInt16(rule.rest, qint16(number));
    } else {
        Pelorin::ByteLayout::appendString(rule.rest, arg);
    }
    return rule;
}

bool LoginPolicy::addRule(const QString& userAndSpec, QString* error) {
    const int colon = int(userAndSpec.indexOf(QLatin1Char(':')));
    // A colon at 0 means an empty user name; a later rule for the same name replaces the earlier
    // one.
    if (colon <= 0) return fail(error, QStringLiteral("Expected user:reply, got: ") + userAndSpec);
    const std::optional<ReplyRule> rule = parseRule(userAndSpec.mid(colon + 1), error);
    if (!rule) return false;
    m_rules.insert(userAndSpec.left(colon).toCaseFolded(), *rule);
    return true;
}

ReplyRule LoginPolicy::ruleFor(const QString& user, quint32 targetIP) const {
    const QString key = user.toCaseFolded();
    ReplyRule rule = m_rules.contains(key) ? m_rules.value(key) : m_rules.value(kAllUsers);
    // Once the client aims at the server the redirect names, the retry gets the default acceptance
    // instead of the same redirect again.
    if (rule.kind == ReplyRule::Kind::Redirect && rule.redirectIP == targetIP) return ReplyRule{};
    return rule;
}

}  // namespace netserver
