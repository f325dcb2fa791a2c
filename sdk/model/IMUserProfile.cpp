/*
 * Implements the logged-on user's profile: name, e-mail and password fields kept locally and sent
 * together by Save, plus the public network accounts. Each account is two internal settings named
 * after NetworkSettingName's word. One holds a packed record of user name, password and
 * authorization value; the other, under the word plus kEnabledSuffix, holds a one-byte enabled
 * flag. SetPublicNetworkAccount reads the stored account back through GetPublicNetworkAccount
 * before overwriting it, and disconnects a connected network whose account changed. The account
 * calls refuse the private network and IMNetworkTypeAll with Invalid_Call.
 */
#include "IMUserProfile.h"

#include "platform/Util.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMSetting.h"
#include "sdk/model/IMSettings.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/FieldText.h"
#include "sdk/session/IMApp.h"
#include "sdk/codec/ProfileParams.h"

namespace {

// An enabled flag reads as disabled when its first byte is 0 or the character '0'; any other byte
// means enabled.
constexpr quint8 kFlagDisabled = 0;
constexpr quint8 kFlagDisabledText = '0';
// The account's authorization value: AOL/ICQ stores 0 when authorization is
// required, the other networks store 1.
qint32 authorizationValue(IMNetworkType network, bool required) {
    if (network == IMNetworkTypeAOLICQ) return required ? 0 : 1;
    return required ? 1 : 0;
}

// The inverse of authorizationValue: on AOL/ICQ any value but 1 means required, on the others any
// value but 0.
bool requiresFromValue(IMNetworkType network, qint32 value) {
    return network == IMNetworkTypeAOLICQ ? value != 1 : value != 0;
}

// The private network has no public account, and IMNetworkTypeAll names no single account.
bool rejectsAccounts(IMNetworkType network) {
    return network == IMNetworkTypeAll || network == IMNetworkTypePrivate;
}

}  // namespace

IMUserProfile::IMUserProfile() = default;
IMUserProfile::~IMUserProfile() = default;

std::shared_ptr<IMApp> IMUserProfile::app() const {
    std::shared_ptr<IMApp> a = m_parent.lock();
    if (!a) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return a;
}

void IMUserProfile::failInvalidCall() const {
    if (const std::shared_ptr<IMApp> a = m_parent.lock()) {
        a->Errors().ErrorInvalidCall();
        a->Errors().RaiseLastError();
    }
    ErrorState local;
    local.ErrorInvalidCall();
    local.RaiseLastError();
}

// Any network without a word here, such as SMS, gets an empty string.
QString IMUserProfile::NetworkSettingName(IMNetworkType network) {
    switch (network) {
    case IMNetworkTypeMSN: return QStringLiteral("MSN");
    case IMNetworkTypeAOLICQ: return QStringLiteral("AOL");
    case IMNetworkTypeYHO: return QStringLiteral("YHO");
    case IMNetworkTypeJabber: return QStringLiteral("JAB");
    default: return {};
    }
}

// Both passwords start equal; setPassword changes only the current one, so Save sends the login
// password and the new one together.
void IMUserProfile::InitPassword(const QString& password) {
    m_loginPassword = password;
    m_currentPassword = password;
}

void IMUserProfile::setPassword(const QString& value) {
    // An empty password is refused with Invalid_Call and the stored one is kept.
    if (value.isEmpty()) failInvalidCall();
    m_currentPassword = value;
}

QString IMUserProfile::MSNDisplayName() const { return app()->MSNDisplayName(); }

void IMUserProfile::setMSNDisplayName(const QString& value) {
    // The name is cut to kMSNDisplayNameChars before the session stores it.
    app()->setMSNDisplayName(FieldText::left(value, kMSNDisplayNameChars));
}

void IMUserProfile::setRequireAuthorization(bool value) {
    // Stored first, so that Save sends the whole profile with the new value.
    m_requireAuthorization = value;
    Save();
}

QVariant IMUserProfile::Save() {
    ProfileParams params;
    params.firstName = m_firstName;
    params.lastName = m_lastName;
    params.email = m_email;
    params.loginPassword = m_loginPassword;
    params.currentPassword = m_currentPassword;
    params.requireAuthorization = m_requireAuthorization;
    app()->SendCommand(SessionCommands::CmdSaveProfile, params.build());
    // Always returns an empty variant; failures surface as exceptions from app() or SendCommand.
    return {};
}

void IMUserProfile::SetPublicNetworkAccount(IMNetworkType NetworkType, const QString& szUsername,
                                            const QString& szPassword, bool bEnabled, bool RequireAuthorization) {
    const std::shared_ptr<IMApp> a = app();
    // The network is checked before the session's compatibility check, so a refused network always
    // reports Invalid_Call.
    if (rejectsAccounts(NetworkType)) failInvalidCall();
    if (!a->AreCompatAllowed()) {
        a->Errors().ErrorCompatibilities();
        a->Errors().RaiseLastError();
    }
    const QString word = NetworkSettingName(NetworkType);
    // Built first: an account too long for its record fails before the network
    // is disconnected for it.
    QByteArray account(kAccountCapacity, '\0');
    Nodrix::Util u;
    u.PutString(account, 0, szUsername);
    u.PutString(account, -1, szPassword);
    u.PutInt32(account, -1, authorizationValue(NetworkType, RequireAuthorization));
    // The record keeps only the bytes actually written out of its kAccountCapacity-byte buffer.
    account.truncate(u.WriteLength());

    // The comparison reads the stored account, so it has to run before the new values are saved
    // below.
    if (NetworkAccountChanged(NetworkType, szUsername, szPassword, bEnabled) &&
        a->GetStatus(NetworkType) != IMUserStatusOffline)
        a->PublicNetworkDisconnect(NetworkType);

    const std::shared_ptr<IMSettings> settings = a->SettingsStore();
    if (!settings) throw Globals::RuntimeError(Globals::kObjectNotSet);
    // Each AddInternal call sends its setting to the server at once; the enabled flag is a single
    // byte 1 or 0.
    settings->AddInternal(word, account);
    settings->AddInternal(word + QLatin1String(kEnabledSuffix), QByteArray(1, char(bEnabled ? 1 : 0)));

    // The AOL permit mode is refreshed only while AOL/ICQ is connected.
    if (NetworkType == IMNetworkTypeAOLICQ && a->GetStatus(IMNetworkTypeAOLICQ) != IMUserStatusOffline) {
        if (const std::shared_ptr<IMIntegrationManager> manager = a->IntegrationManager()) manager->SetAOLPermitMode();
    }
}

bool IMUserProfile::GetPublicNetworkAccount(IMNetworkType NetworkType, QString& szUsername, QString& szPassword,
                                            bool& bEnabled, bool& RequireAuthorization) {
    if (rejectsAccounts(NetworkType)) failInvalidCall();
    const std::shared_ptr<IMSettings> settings = app()->SettingsStore();
    if (!settings) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const QString word = NetworkSettingName(NetworkType);

    bool found = false;
    // Whether an account exists depends only on the record setting, not on the enabled flag.
    if (const std::shared_ptr<IMSetting> account = settings->Item(word)) {
        found = true;
        const QByteArray bytes = account->ValueBytes();
        Nodrix::Util u;
        szUsername = u.GetString(bytes, 0);
        szPassword = u.GetString(bytes, -1);
        // A record that ends right after the password leaves RequireAuthorization as the caller
        // passed it in.
        if (u.ReadPosition() < bytes.size() - 1)
            RequireAuthorization = requiresFromValue(NetworkType, u.GetInt32(bytes, -1));
    }
    // With no flag setting the account reads as disabled.
    bEnabled = false;
    if (const std::shared_ptr<IMSetting> flag = settings->Item(word + QLatin1String(kEnabledSuffix))) {
        const QByteArray bytes = flag->ValueBytes();
        // An empty flag value counts as disabled.
        const quint8 first = bytes.isEmpty() ? kFlagDisabled : quint8(bytes.at(0));
        bEnabled = first != kFlagDisabled && first != kFlagDisabledText;
    }
    return found;
}

bool IMUserProfile::RemovePublicNetworkAccount(IMNetworkType NetworkType) {
    if (rejectsAccounts(NetworkType)) failInvalidCall();
    const std::shared_ptr<IMSettings> settings = app()->SettingsStore();
    if (!settings) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const QString word = NetworkSettingName(NetworkType);
    settings->Remove(word);
    settings->Remove(word + QLatin1String(kEnabledSuffix));
    // Always returns false, whether or not the settings existed.
    return false;
}

// False when there is no account, or when its record holds no authorization value.
bool IMUserProfile::NetworkRequiresAuthorization(IMNetworkType network) {
    QString user;
    QString password;
    bool enabled = false;
    bool required = false;
    GetPublicNetworkAccount(network, user, password, enabled, required);
    return required;
}

bool IMUserProfile::NetworkAccountChanged(IMNetworkType network, const QString& username, const QString& password,
                                          bool enabled) {
    QString storedUser;
    QString storedPassword;
    bool storedEnabled = false;
    bool required = false;
    GetPublicNetworkAccount(network, storedUser, storedPassword, storedEnabled, required);
    // A change of the enabled flag counts as a change even when the name and password are the
    // same.
    if (storedEnabled != enabled) return true;
    // Name and password compare without regard to case: stored "Pedro" against new "pedro" is no
    // change. With no stored account, any non-empty name counts as changed.
    return storedUser.toLower() != username.toLower() || storedPassword.toLower() != password.toLower();
}
