#pragma once
// A new account asked for in the login data of a registration login: checks the
// name, creates the account and keeps the profile the client sent with it.
#include "sdk/codec/CreateData.h"

#include <QString>
#include <QtGlobal>

namespace netserver {

class Accounts;
class UserStore;

struct RegistrationResult {
    enum class Kind { Created, NameTaken, Invalid, NotStored };
    Kind kind = Kind::Invalid;
    qint32 userId = 0;
    QString note;  // for the log
};

class Registration {
public:
    // store may be null: the account is then made without a stored profile.
    Registration(Accounts& accounts, UserStore* store);

    // nick and password are those of the login block; data is the account block.
    RegistrationResult create(const QString& nick, const QString& password, const CreateData& data);

    // 1 to 20 characters, each an ASCII letter or digit.
    static bool validName(const QString& name);

private:
    Accounts& m_accounts;
    UserStore* m_store;
};

}  // namespace netserver
