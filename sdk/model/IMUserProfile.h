#pragma once
// The logged-on user's profile: identity and personal data from the login data,
// the password, the authorization preference, and the accounts on the public
// networks (kept as internal server settings under "MSN", "AOL", "YHO", "JAB"
// and their "...Enabled" flags). Personal data and the password reach the server
// with Save (command 1222); accounts are sent at once.
#include "sdk/model/IMTypes.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class IMApp;

class IMUserProfile : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Username READ Username)
    Q_PROPERTY(qint32 ID READ ID)
    Q_PROPERTY(QString FirstName READ FirstName WRITE setFirstName)
    Q_PROPERTY(QString LastName READ LastName WRITE setLastName)
    Q_PROPERTY(QString Email READ Email WRITE setEmail)
    Q_PROPERTY(QString Password READ Password WRITE setPassword)
    Q_PROPERTY(QString MSNDisplayName READ MSNDisplayName WRITE setMSNDisplayName)
    Q_PROPERTY(bool RequireAuthorization READ RequireAuthorization WRITE setRequireAuthorization)

public:
    static constexpr int kAccountCapacity = 101;
    static constexpr int kMSNDisplayNameChars = 65;
    static constexpr char kEnabledSuffix[] = "Enabled";

    IMUserProfile();
    ~IMUserProfile() override;

    std::shared_ptr<IMApp> ParentApp() const { return m_parent.lock(); }
    QString Username() const { return m_username; }
    qint32 ID() const { return m_id; }
    QString FirstName() const { return m_firstName; }
    void setFirstName(const QString& value) { m_firstName = value; }
    QString LastName() const { return m_lastName; }
    void setLastName(const QString& value) { m_lastName = value; }
    QString Email() const { return m_email; }
    void setEmail(const QString& value) { m_email = value; }

    // Stores an account and its enable flag on the server; a changed account of a
    // connected network disconnects that network first.
    Q_INVOKABLE void SetPublicNetworkAccount(IMNetworkType NetworkType, const QString& szUsername,
                                             const QString& szPassword, bool bEnabled,
                                             bool RequireAuthorization = false);
    // False (the texts and RequireAuthorization left as passed) without an account.
    bool GetPublicNetworkAccount(IMNetworkType NetworkType, QString& szUsername, QString& szPassword, bool& bEnabled,
                                 bool& RequireAuthorization);
    // Always False.
    Q_INVOKABLE bool RemovePublicNetworkAccount(IMNetworkType NetworkType);
    // Sends the whole profile (command 1222); the result is an empty variant.
    Q_INVOKABLE QVariant Save();
    QString Password() const { return m_currentPassword; }
    // An empty password fails with Invalid_Call.
    void setPassword(const QString& value);
    QString MSNDisplayName() const;
    void setMSNDisplayName(const QString& value);
    bool RequireAuthorization() const { return m_requireAuthorization; }
    // Stores the preference, then saves the profile.
    void setRequireAuthorization(bool value);

    // Inside the library.
    void setParentApp(const std::shared_ptr<IMApp>& app) { m_parent = app; }
    void setUsername(const QString& value) { m_username = value; }
    void setID(qint32 value) { m_id = value; }
    // Both the login password and the current password.
    void InitPassword(const QString& password);
    QString LoginPassword() const { return m_loginPassword; }
    // "MSN", "AOL", "YHO", "JAB"; empty for any other network.
    static QString NetworkSettingName(IMNetworkType network);
    bool NetworkRequiresAuthorization(IMNetworkType network);
    bool NetworkAccountChanged(IMNetworkType network, const QString& username, const QString& password, bool enabled);

private:
    std::shared_ptr<IMApp> app() const;
    [[noreturn]] void failInvalidCall() const;

    std::weak_ptr<IMApp> m_parent;
    QString m_username;
    qint32 m_id = 0;
    QString m_firstName;
    QString m_lastName;
    QString m_email;
    bool m_requireAuthorization = false;
    QString m_loginPassword;
    QString m_currentPassword;
};
