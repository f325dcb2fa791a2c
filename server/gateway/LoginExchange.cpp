/*
 * Turns the data of one login frame into a LoginOutcome in a fixed order: parse the frame, agree
 * the session key from the client's public value, open the login packet with it, compare the
 * echoed data port, let the policy answer, then check the account or create it for a registration.
 * Unreadable input ends as Close with nothing sent; refusals and redirects are a Reply sealed with
 * the key; only an accepted account gives Accept.
 */
#include "server/gateway/LoginExchange.h"

#include "platform/Error.h"
#include "platform/Util.h"
#include "sdk/codec/CreateData.h"
#include "server/accounts/Accounts.h"
#include "server/accounts/Registration.h"
#include "server/core/ServerKeys.h"
#include "transport/ByteLayout.h"
#include "transport/LoginCodec.h"
#include "transport/TcpFrame.h"

namespace netserver {

using Pelorin::LoginCodec;

const QString LoginExchange::kWrongAccountText = QStringLiteral("Your username and/or password is incorrect");
const QString LoginExchange::kNameTakenText = QStringLiteral("This user name is already taken");
const QString LoginExchange::kBadRequestText = QStringLiteral("Invalid login request");
const QString LoginExchange::kBadAccountDataText =
    QStringLiteral("A new user name must have 1 to 20 letters or digits, and a password");

namespace {

// Reply bytes are cleared so a Close never carries something to send; the key and target address
// found so far stay in it for the log.
LoginOutcome closeWith(LoginOutcome o, const QString& note) {
    o.action = LoginOutcome::Action::Close;
    o.note = note;
    o.sealedReply.clear();
    return o;
}

QByteArray textRest(const QString& text) {
    QByteArray rest;
    Pelorin::ByteLayout::appendString(rest, text);
    return rest;
}

// The account block of a registration login; nothing for an ordinary logon.
std::optional<CreateData> registrationOf(const Pelorin::LoginPacketFields& fields) {
    // A missing or empty block, or one whose first byte is not the new-account kind, means an
    // ordinary logon.
    if (!fields.createData || fields.createData->isEmpty()) return std::nullopt;
    if (quint8(fields.createData->at(0)) != CreateData::LoginKindNewAccount) return std::nullopt;
    try {
        return CreateData::parse(*fields.createData);
    } catch (const platform::Error&) {
        // Cut short: a registration whose data cannot be read (refused below).
        CreateData unreadable;
        // An unreadable registration block still takes the registration branch in handle(), with
        // this kind-0 data, instead of an account check.
        unreadable.kind = 0;
        return unreadable;
    }
}

}  // namespace

LoginExchange::LoginExchange(const ServerKeys& keys, Accounts& accounts, const LoginPolicy& policy, UserStore* store)
    : m_keys(keys), m_accounts(accounts), m_policy(policy), m_store(store) {}

LoginOutcome LoginExchange::handle(const QByteArray& loginFrameData, const LoginContext& context) {
    Pelorin::TcpFrame::LoginFrameData frame;
    Pelorin::LoginPacketFields fields;
    LoginOutcome out;
    try {
        // Each step that can throw platform::Error sits in this try, so a frame or packet the
        // parsers refuse ends as Close; targetIP is set first so those outcomes carry it too.
        frame = Pelorin::TcpFrame::parseLoginFrameData(loginFrameData);
        out.targetIP = frame.targetIP;
        const std::optional<QByteArray> key = m_keys.sessionKey(LoginCodec::publicKeyOf(frame.loginPacket));
        // With no key the public value is out of range, and nothing could be sealed for this
        // client.
        if (!key) return closeWith(out, QStringLiteral("public value outside 2..p-2"));
        out.sessionKey = *key;
        fields = LoginCodec::parseLoginPacket(frame.loginPacket, out.sessionKey);
    } catch (const platform::Error& e) {
        return closeWith(out, QStringLiteral("malformed login: ") + e.description());
    }

    // Fills out as a Reply and returns a copy of it.
    const auto reply = [&](quint8 code, const QByteArray& plain, const QString& note) {
        out.action = LoginOutcome::Action::Reply;
        out.code = code;
        out.sealedReply = LoginCodec::sealReply(plain, out.sessionKey);
        out.note = note;
        return out;
    };

    // A client echoes the pre-login value; another one means a login made under another
    // key (its block decrypts to noise) or a forged one. Nothing we sealed could be read.
    if (fields.block.dataPort != context.expectedPort)
        return closeWith(out, QStringLiteral("data port ") + QString::number(fields.block.dataPort) +
                         QStringLiteral(" does not match ") + QString::number(context.expectedPort));
    out.userName = fields.block.nick;

    // The policy answers before the password is checked: a redirect or code rule applies to any
    // login under the name, while an accept rule falls through and its further reply goes into the
    // acceptance.
    const ReplyRule rule = m_policy.ruleFor(fields.block.nick, frame.targetIP);
    if (rule.kind == ReplyRule::Kind::Redirect)
        return reply(LoginCodec::kReplyRedirect, rule.plainReply(),
                     QStringLiteral("redirect to ") + Nodrix::Util::IPToText(rule.redirectIP));
    if (rule.kind == ReplyRule::Kind::Code)
        return reply(rule.code, rule.plainReply(), QStringLiteral("reply code ") + QString::number(rule.code));

    qint32 userId = 0;
    Accounts::Check check = Accounts::Check::UnknownUser;
    // A registration creates the account instead of checking it; each failure kind becomes a
    // refusal, and Created counts as an accepted check.
    if (const std::optional<CreateData> newAccount = registrationOf(fields)) {
        const RegistrationResult created =
            Registration(m_accounts, m_store).create(fields.block.nick, fields.block.pass, *newAccount);
        switch (created.kind) {
        case RegistrationResult::Kind::NameTaken:
            return reply(kNameTakenCode, LoginCodec::codeReply(kNameTakenCode, textRest(kNameTakenText)), created.note);
        case RegistrationResult::Kind::Invalid:
            return reply(kBadRequestCode, LoginCodec::codeReply(kBadRequestCode, textRest(kBadAccountDataText)),
                         created.note);
        case RegistrationResult::Kind::NotStored:
            return reply(kBadRequestCode, LoginCodec::codeReply(kBadRequestCode, textRest(kBadRequestText)),
                         created.note);
        case RegistrationResult::Kind::Created:
            userId = created.userId;
            check = Accounts::Check::Accepted;
            break;
        }
    } else {
        check = m_accounts.check(fields.block.nick, fields.block.pass, &userId);
    }
    // Only an unknown name is stored on the spot; a wrong password for a known name is still
    // refused below.
    if (check == Accounts::Check::UnknownUser && context.acceptAnyUser) {
        QString error;
        if (const std::optional<qint32> id = m_accounts.setUser(fields.block.nick, fields.block.pass, &error)) {
            userId = *id;
            check = Accounts::Check::Accepted;
        } else {
            return reply(kBadRequestCode, LoginCodec::codeReply(kBadRequestCode, textRest(kBadRequestText)),
                         QStringLiteral("account not stored: ") + error);
        }
    }
    // Unknown user and wrong password reach the client as the same code and text; only the note
    // tells them apart.
    if (check != Accounts::Check::Accepted)
        return reply(kWrongAccountCode, LoginCodec::codeReply(kWrongAccountCode, textRest(kWrongAccountText)),
                     check == Accounts::Check::UnknownUser ? QStringLiteral("unknown user")
                                                           : QStringLiteral("wrong password"));

    out.action = LoginOutcome::Action::Accept;
    out.code = LoginCodec::kReplyAccepted;
    out.userId = userId;
    out.sealedReply = LoginCodec::sealReply(
        LoginCodec::acceptReply(userId, context.localIP, context.localPort, context.port2, context.clientIP,
                                context.webServer, rule.further),
        out.sessionKey);
    // The block is read again only to choose the note; a failed registration has already returned.
    out.note = registrationOf(fields) ? QStringLiteral("registered and accepted") : QStringLiteral("accepted");
    return out;
}

}  // namespace netserver
