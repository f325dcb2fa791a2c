/*
 * Handles the account block of a registration login in a fixed order: the block's kind and name,
 * then the password, then whether the name is taken, then storing the account. A stored profile is
 * added at the end when there is a store. The first two refusals leave the kind at Invalid, and
 * each outcome carries a note for the log.
 */
#include "server/accounts/Registration.h"

#include "server/accounts/Accounts.h"
#include "server/store/UserStore.h"

namespace netserver {

Registration::Registration(Accounts& accounts, UserStore* store) : m_accounts(accounts), m_store(store) {}

// For example, "abc1" passes, while "a_b" and any name with a non-ASCII letter are refused; the
// length limit is CreateData::kUserNameChars.
bool Registration::validName(const QString& name) {
    if (name.isEmpty() || name.size() > CreateData::kUserNameChars) return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool letterOrDigit = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
}

RegistrationResult Registration::create(const QString& nick, const QString& password, const CreateData& data) {
    RegistrationResult r;
    // The block carries the name cut to 20 characters: a longer login name would
    // make an account the client could never log on to.
    if (data.kind != CreateData::LoginKindNewAccount || !validName(data.username) || data.username != nick) {
        r.note = QStringLiteral("registration refused: the user name must be 1 to 20 letters or digits");
        return r;
    }
    if (password.isEmpty()) {
        r.note = QStringLiteral("registration refused: empty password");
        return r;
    }
    // Checked here so a taken name reports NameTaken; a later failure inside addUser reports
    // NotStored.
    if (m_accounts.userId(data.username)) {
        r.kind = RegistrationResult::Kind::NameTaken;
        r.note = QStringLiteral("registration refused: the name is taken");
        return r;
    }
    QString error;
    const std::optional<qint32> id = m_accounts.addUser(data.username, password, &error);
    if (!id) {
        r.kind = RegistrationResult::Kind::NotStored;
        r.note = QStringLiteral("account not stored: ") + error;
        return r;
    }
    r.kind = RegistrationResult::Kind::Created;
    r.userId = *id;
    r.note = QStringLiteral("account created");
    // Without a store, the account is created with no profile.
    if (!m_store) return r;
    UserRecord record = m_store->record(*id);
    record.profile.firstName = data.firstName;
    record.profile.lastName = data.lastName;
    record.profile.email = data.email;
    record.profile.requireAuthorization = data.requireAuthorization;
    // A failed profile save does not undo the account: the kind stays Created, and only the note
    // records the failure.
    if (!m_store->save(record, &error)) r.note += QStringLiteral("; its profile was not stored: ") + error;
    return r;
}

}  // namespace netserver
