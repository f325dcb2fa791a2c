// The session's side of the public networks: starting and ending their logins
// from the stored accounts, the gateway manager's events, the contacts it
// hands over, and the display names the user gives those contacts.
#include "IMApp.h"

#include "platform/Util.h"
#include "sdk/gateway/Gatemorrow.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/gateway/IMJabberContact.h"
#include "sdk/gateway/IMMSNContact.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMSetting.h"
#include "sdk/model/IMSettings.h"
#include "sdk/model/IMUserProfile.h"

namespace {

// Same seed as the other contact IDs, so the CRC of a user name here matches the IDs received in
// StoredDisplayNameReceived.
constexpr qint32 kCrcSeed = -1;
// First byte of an enable setting that means the account is switched on.
constexpr char kAccountEnabled = 1;

// The stored account of a public network: its setting, its enable setting and
// the word errors name it by.
struct AccountNames {
    const char* account;
    const char* enabled;
    const char* word;
};

// Any network other than the three named ones falls to the JAB names, the private network
// included.
AccountNames accountNames(IMNetworkType network) {
    switch (network) {
    case IMNetworkTypeMSN: return {"MSN", "MSNEnabled", "MSN"};
    case IMNetworkTypeAOLICQ: return {"AOL", "AOLEnabled", "AOL/ICQ"};
    case IMNetworkTypeYHO: return {"YHO", "YHOEnabled", "YHO"};
    default: return {"JAB", "JABEnabled", "JABBER"};
    }
}

}  // namespace

// ---- Logging on to the public networks ----

size_t IMApp::requestedIndex(IMNetworkType network) {
    // Index into m_publicRequested. The four public networks use slots 0 to 3, and any other
    // network shares slot 0 with MSN.
    switch (network) {
    case IMNetworkTypeAOLICQ: return 1;
    case IMNetworkTypeYHO: return 2;
    case IMNetworkTypeJabber: return 3;
    default: return 0;  // MSN, and any other number
    }
}

// Stores the requested status before the login starts, so iIntegrationManager_Connected can apply
// it once the network signs on. A single network raises when its account is not enabled;
// IMNetworkTypeAll never raises for that and only reports whether any start happened.
bool IMApp::PublicNetworkConnect(IMNetworkType network, IMContactStatus Status) {
    try {
        if (!AreCompatAllowed()) {
            m_errors.ErrorCompatibilities();
            m_errors.RaiseLastError();
        }
        switch (network) {
        case IMNetworkTypePrivate: fail(&ErrorState::ErrorInvalidCall);
        case IMNetworkTypeMSN:
            m_publicRequested[requestedIndex(network)] = IMUserStatus(Status);
            return ConnectMSN(true);
        case IMNetworkTypeAOLICQ:
            m_publicRequested[requestedIndex(network)] = IMUserStatus(Status);
            return ConnectAOL(true);
        case IMNetworkTypeYHO:
            m_publicRequested[requestedIndex(network)] = IMUserStatus(Status);
            return ConnectYHO(true);
        case IMNetworkTypeJabber:
            m_publicRequested[requestedIndex(network)] = IMUserStatus(Status);
            return ConnectJAB(true);
        case IMNetworkTypeAll: {
            // All four slots get the status, including those of networks that will not start.
            m_publicRequested.fill(IMUserStatus(Status));
            // Every start is tried; networks without an enabled account are passed over.
            bool started = ConnectJAB(false);
            // Each call comes before the ||, so an earlier true never skips a later network's
            // start.
            started = ConnectAOL(false) || started;
            started = ConnectMSN(false) || started;
            started = ConnectYHO(false) || started;
            return started;
        }
        // An unknown network number starts nothing and is not an error.
        default: return false;
        }
    }
    KELMORA_PASS_ON("IMApp.PublicNetworkConnect")
}

bool IMApp::ConnectAOL(bool bRaise) {
    try {
        // The Connect wrappers only add their own name to errors passed on from startPublicLogin.
        return startPublicLogin(IMNetworkTypeAOLICQ, bRaise);
    }
    KELMORA_PASS_ON("IMApp.ConnectAOL")
}

bool IMApp::ConnectMSN(bool bRaise) {
    try {
        return startPublicLogin(IMNetworkTypeMSN, bRaise);
    }
    KELMORA_PASS_ON("IMApp.ConnectMSN")
}

bool IMApp::ConnectYHO(bool bRaise) {
    try {
        return startPublicLogin(IMNetworkTypeYHO, bRaise);
    }
    KELMORA_PASS_ON("IMApp.ConnectYHO")
}

bool IMApp::ConnectJAB(bool bRaise) {
    try {
        return startPublicLogin(IMNetworkTypeJabber, bRaise);
    }
    KELMORA_PASS_ON("IMApp.ConnectJAB")
}

bool IMApp::startPublicLogin(IMNetworkType network, bool bRaise) {
    const AccountNames names = accountNames(network);
    if (!m_settings) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const std::shared_ptr<IMSetting> enabled = m_settings->Item(QString::fromLatin1(names.enabled));
    const std::shared_ptr<IMSetting> account = m_settings->Item(QString::fromLatin1(names.account));
    // Example: for YHO this reads "YHOEnabled" and "YHO". The login starts only when the enable
    // setting exists, is not empty and begins with kAccountEnabled, and the account setting
    // exists.
    const bool on = enabled && !enabled->ValueBytes().isEmpty() && enabled->ValueBytes().at(0) == kAccountEnabled;
    if (!on || !account) {
        // With bRaise false a disabled network is simply skipped; with bRaise true
        // ErrorNetworkNotEnabled is raised, naming the network.
        if (!bRaise) return false;
        m_errors.ErrorNetworkNotEnabled(QString::fromLatin1(names.word));
        m_errors.RaiseLastError();
    }
    Nodrix::Util u;
    const QByteArray bytes = account->ValueBytes();
    // The account value holds both the user name and the password; each is read from it with
    // Util::GetString.
    const QString user = u.GetString(bytes, 0);
    const QString password = u.GetString(bytes, -1);
    requireManager()->CreateManager(network, user, password);
    // true only means the manager was asked to log on; the outcome comes later through Connected
    // or ConnectionFailed.
    return true;
}

void IMApp::PublicNetworkDisconnect(IMNetworkType network) {
    try {
        // Unlike connecting, disconnecting needs the private session to be logged on; the private
        // network itself is refused.
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        if (network == IMNetworkTypePrivate) fail(&ErrorState::ErrorInvalidCall);
        requireManager()->TerminateManager(network);
    }
    KELMORA_PASS_ON("IMApp.PublicNetworkDisconnect")
}

// ---- Events of the gateway manager ----

void IMApp::attachManager(IMIntegrationManager& manager) {
    // Wires the manager's three signals to the handlers below; this must happen for the requested
    // status and the events to follow a login.
    connect(&manager, &IMIntegrationManager::Connected, this, &IMApp::iIntegrationManager_Connected);
    connect(&manager, &IMIntegrationManager::ConnectionFailed, this, &IMApp::iIntegrationManager_ConnectionFailed);
    connect(&manager, &IMIntegrationManager::Disconnected, this, &IMApp::iIntegrationManager_Disconnected);
}

void IMApp::iIntegrationManager_Connected(IMNetworkType NetworkType) {
    // Each step goes on after a failure of the one before. A network signed on
    // without a request here (straight through the manager) has nothing to apply:
    // the Offline of "no request" would end the login that has just succeeded.
    try {
        // A slot never written holds Offline, which is why Offline is skipped below.
        const IMUserStatus requested = m_publicRequested[requestedIndex(NetworkType)];
        if (requested != IMUserStatusOffline) requireManager()->SetStatus(NetworkType, requested);
    } catch (...) {
        KELMORA_REPORT("IMApp.iIntegrationManager_Connected");
    }
    try {
        RaiseConnectedToNetwork(NetworkType);
    } catch (...) {
        KELMORA_REPORT("IMApp.iIntegrationManager_Connected");
    }
}

void IMApp::iIntegrationManager_ConnectionFailed(IMNetworkType NetworkType, IMErrorCode Reason,
                                                 const QString& Description) {
    try {
        RaisePublicNetworkConnectionFailed(NetworkType, Reason, Description);
    } catch (...) {
        KELMORA_REPORT("IMApp.iIntegrationManager_ConnectionFailed");
    }
}

void IMApp::iIntegrationManager_Disconnected(IMNetworkType NetworkType) {
    try {
        // The event comes first, then the network's contacts are cleaned, then the collections are
        // rebuilt only when no private session is active.
        RaiseDisconnectedFromNetwork(NetworkType);
    } catch (...) {
        KELMORA_REPORT("IMApp.iIntegrationManager_Disconnected");
    }
    try {
        // The application may have logged off or logged on again from its handler.
        if (m_integrationManager) m_integrationManager->CleanContacts(NetworkType);
    } catch (...) {
        KELMORA_REPORT("IMApp.iIntegrationManager_Disconnected");
    }
    try {
        // Without an active session nothing else rebuilds the collections after a public network
        // drops.
        if (!SessionActive()) InitCollections();
    } catch (...) {
        KELMORA_REPORT("IMApp.iIntegrationManager_Disconnected");
    }
}

// ---- The own MSN name ----

QString IMApp::MSNDisplayName() const { return requireManager()->savedMFN; }

// Needs MSN to be online and refuses an empty name.
void IMApp::setMSNDisplayName(const QString& name) {
    const std::shared_ptr<IMIntegrationManager> manager = requireManager();
    if (!manager->bMSNOnline) fail(&ErrorState::ErrorNotConnected);
    if (name.isEmpty()) fail(&ErrorState::ErrorInvalidCall);
    // savedMFN is set even when the MSN object is absent, so MSNDisplayName returns the new name
    // in either case.
    manager->savedMFN = name;
    if (manager->MSN) manager->MSN->SetFriendlyName(manager->m_szMSNUserName, name);
}

// ---- Display names and contacts of the public networks ----

IMNetworkType IMApp::StoredDisplayNameReceived(qint16 ObjectType, qint32 ID, const QString& Name) {
    // Object type, display-name store (AIM, ICQ, MSN, Yahoo, Jabber) and network.
    static constexpr struct {
        qint16 type;
        int store;
        IMNetworkType network;
    } kStores[] = {{50, 0, IMNetworkTypeAOLICQ},
                   {52, 1, IMNetworkTypeAOLICQ},
                   {51, 2, IMNetworkTypeMSN},
                   {61, 3, IMNetworkTypeYHO},
                   {71, 4, IMNetworkTypeJabber}};
    // Example: ObjectType 52 stores Name under key ID in store 1. When AOL/ICQ is not offline and
    // a contact's username CRC equals ID, that contact is renamed and StatusChanged is raised. The
    // call returns IMNetworkTypeAOLICQ, while an unlisted type returns network 0.
    for (const auto& entry : kStores) {
        if (entry.type != ObjectType) continue;
        platform::Collection2<QString>* names = RenamedStore(entry.store);
        // Without the store nothing is kept, and the caller gets network 0 just as for an unknown
        // type.
        if (!names) return IMNetworkType(0);
        names->Add(Name, QString::number(ID));
        std::shared_ptr<IMContact> contact;
        if (GetStatus(entry.network) != IMUserStatusOffline && FindContactByInternalId(entry.network, ID, contact)) {
            contact->GetInterface()->SetRenamed(Name);
            RaiseStatusChanged(contact);
        }
        return entry.network;
    }
    return IMNetworkType(0);
}

std::shared_ptr<IMContact> IMApp::PublicNetworkAddContact(IMNetworkType network, QString& Username,
                                                          const QString& GroupName) {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        const std::shared_ptr<IMIntegrationManager> manager = requireManager();
        if (network == IMNetworkTypeMSN)
            Username = Username.replace(QLatin1Char(' '), QLatin1Char('_')).left(IMIntegrationManager::kMsnNameLength);
        // A contact already in all contacts is reused rather than created again.
        std::shared_ptr<IMContactInterface> contact = cAllContacts(Username, network);
        if (!contact) {
            contact = manager->NewContact(network, Username, GroupName);
            if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
        } else if (const auto msn = std::dynamic_pointer_cast<IMMSNContact>(contact)) {
            // A contact found keeps its data but belongs to this manager; an MSN one
            // also takes the group it is now to enter.
            msn->iParent = manager;
            msn->iDestGrp = GroupName.isEmpty() ? QString::fromLatin1(IMMSNContact::kNoGroupWanted) : GroupName;
        } else if (const auto jabber = std::dynamic_pointer_cast<IMJabberContact>(contact)) {
            jabber->iParent = manager;
        }
        std::shared_ptr<IMContact> facade = GetIMC(*contact);
        // The stores and the manager's group are touched only when the contact has no wrapper yet
        // or is not in that group, so adding it again returns the existing wrapper unchanged.
        if (!facade || !IsUserInGroup(network, contact->ID(), GroupName)) {
            AllContacts()->Add(contact, network);
            MyContacts()->Add(contact, network);
            facade = GetIMC(*contact);
            manager->AddContactToGroup(facade, GroupName);
        }
        // Applies any display name already stored for this contact, whether it is new or reused.
        GetRenamed(*contact);
        return facade;
    }
    KELMORA_PASS_ON("IMApp.PublicNetworkAddContact")
}

namespace {

// The display-name store of a public-network contact (AIM, ICQ, MSN, Yahoo,
// Jabber), or -1.
int renamedStoreOf(const IMContactInterface& contact) {
    switch (contact.NetworkType()) {
    case IMNetworkTypeAOLICQ: {
        // A user name that parses as an integer after trimming uses store 1, anything else store
        // 0. Example: " 12345 " gives 1 and "ann" gives 0.
        bool numeric = false;
        contact.Username().trimmed().toLongLong(&numeric);
        return numeric ? 1 : 0;
    }
    case IMNetworkTypeMSN: return 2;
    case IMNetworkTypeYHO: return 3;
    case IMNetworkTypeJabber: return 4;
    default: return -1;
    }
}

}  // namespace

void IMApp::GetRenamed(IMContactInterface& contact) {
    try {
        platform::Collection2<QString>* names = RenamedStore(renamedStoreOf(contact));
        // The key is the CRC of the user name, the same ID under which StoredDisplayNameReceived
        // files names from the server.
        const QString key = QString::number(Crc32::Compute(contact.Username(), kCrcSeed));
        // A missing store or key leaves the contact's name as it is.
        if (names && names->Exists(key)) contact.SetRenamed(names->Item(key));
    }
    KELMORA_PASS_ON("IMApp.GetRenamed")
}

void IMApp::SetRenamed(IMContactInterface& contact) {
    // The server object of a name given to a contact of each public network.
    qint16 type = 0;
    switch (contact.NetworkType()) {
    // These object types mirror the table in StoredDisplayNameReceived, so a name sent here comes
    // back to the same store.
    case IMNetworkTypeAOLICQ: type = renamedStoreOf(contact) == 1 ? 52 : 50; break;  // ICQ number or AIM name
    case IMNetworkTypeMSN: type = 51; break;
    case IMNetworkTypeYHO: type = 61; break;
    case IMNetworkTypeJabber: type = 71; break;
    default: return;
    }
    platform::Collection2<QString>* names = RenamedStore(renamedStoreOf(contact));
    // Logged off: nothing is sent, and the caller hears the name was not kept.
    if (!names) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const qint32 id = Crc32::Compute(contact.Username(), kCrcSeed);
    const QString key = QString::number(id);
    const QString name = contact.DisplayName();
    // The first name for a contact creates a server object under PersonasRoot; later names rename
    // that object.
    if (names->Exists(key))
        RenameObject(type, id, name);
    else
        AddObject(PersonasRoot(), type, id, name);
    // Removing before adding means the store never meets a key it already holds and always ends
    // with the current DisplayName.
    names->Remove(key);
    names->Add(name, key);
}

void IMApp::iIntegrationManager_MsgReceived(IMContactInterface& contact, const QString& Text) {
    // Called from a gateway's event: failures are reported, and the message still comes.
    try {
        // Receiving a message clears the typing state before the application hears of the message.
        contact.SetTyping(false);
    } catch (...) {
        KELMORA_REPORT("IMApp.iIntegrationManager_MsgReceived");
    }
    try {
        RaiseMessageReceived(contact.GetIMC(), Text, false, QDateTime::currentDateTime());
    } catch (...) {
        KELMORA_REPORT("IMApp.iIntegrationManager_MsgReceived");
    }
}

void IMApp::RaiseAuthorizationRequest(IMContactInterface& contact) {
    const std::shared_ptr<IMUserProfile> profile = ConnectedUserProfile();
    if (!profile) throw Globals::RuntimeError(Globals::kObjectNotSet);
    // When the profile does not require authorization for this network, the contact is authorized
    // at once and no event is raised.
    if (profile->NetworkRequiresAuthorization(contact.NetworkType()))
        emit AuthorizationRequestReceived(contact.GetIMC());
    else
        contact.Authorize(true);
}

bool IMApp::FindContactByInternalId(IMNetworkType network, qint32 ID, std::shared_ptr<IMContact>& contact) {
    // Without the all-contacts store there is nothing to search, and the result is false.
    if (!m_allContacts) return false;
    for (const std::shared_ptr<IMContact>& c : m_allContacts->Contacts()) {
        // A linear scan that compares the CRC of each user name with ID on the given network; the
        // first match wins.
        if (c->NetworkType() != network || Crc32::Compute(c->Username(), kCrcSeed) != ID) continue;
        contact = c;
        return true;
    }
    return false;
}
