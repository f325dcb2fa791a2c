// The gateway manager's handlers of the AOL/ICQ gateway's events. Each handler
// reports a failure of one of its steps under its own name and goes on.
#include "IMIntegrationManager.h"

#include "sdk/gateway/Gatequill.h"
#include "sdk/gateway/GatewayText.h"
#include "sdk/gateway/IMAOLContact.h"
#include "sdk/gateway/ListedContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"

namespace {

constexpr qint16 kLogKind = 150;
constexpr quint8 kDirectionReceived = 0;
constexpr char kMessageReceived[] = "Message Received";
constexpr char kLoginRefused[] = "Userrname or Password Incorrect";

// The name is copied before blanks are removed: "Ann Lee" becomes "AnnLee". The handlers look
// contacts up by these blank-free names.
QString withoutBlanks(const QString& name) { return QString(name).remove(QLatin1Char(' ')); }

// The server groups that stand for the local root group.
bool isRootGroup(const QString& group) {
    // Any of these three server names becomes the local root group, which has an empty name.
    return group == QLatin1String("Personas") || group == QLatin1String(IMIntegrationManager::kAolRootGroup) ||
           group == QLatin1String(IMIntegrationManager::kIcqRootGroup);
}

// Codes 1 and 5 share the nickname/password text. Any code not listed gives "Undefined Error".
QString aolErrorText(qint32 code) {
    switch (code) {
    case 1:
    case 5: return QStringLiteral("Incorrect nickname or password.");
    case 17: return QStringLiteral("Your account is currently suspended.");
    case 20: return QStringLiteral("The AOL Instant Messenger service is temporarily unavailable.");
    case 24:
        return QStringLiteral("You have been connecting and disconnecting too frequently. Wait ten minutes and try "
                              "again.If you continue to try, you will need to wait even longer.");
    case 28: return QStringLiteral("The client version you are using is too old.");
    default: return QStringLiteral("Undefined Error");
    }
}

}  // namespace

void IMIntegrationManager::AOL_AddToListAndGroup2(const QString& szUsername, const QString& szNickName,
                                                  const QString& szGroupName) {
    // While offline the add is cached as "user|group|nick", and the cache is created on first use.
    // AOL_Online replays it, and the field order there matches: "bob|Work|Bobby" becomes
    // AddUserToFolderAOL("bob", "Bobby", "Work").
    guard("AOL_AddToListAndGroup2", [&] {
        const QString user = withoutBlanks(szUsername);
        if (bAOLOnline) {
            AddUserToFolderAOL(user, szNickName, szGroupName);
            return;
        }
        if (!aolCache) aolCache = std::make_shared<platform::Collection2<QString>>();
        aolCache->Add(user + QLatin1Char('|') + szGroupName + QLatin1Char('|') + szNickName);
    });
}

void IMIntegrationManager::AddUserToFolderAOL(const QString& szUsername, const QString& szNickName,
                                              const QString& szGroupName) {
    try {
        // The user's own account is never added as a contact.
        if (szUsername == m_szAOLUserName) return;
        const std::shared_ptr<IMApp> a = app();
        // A group missing locally is created and announced before the contact is placed in it.
        const QString local = isRootGroup(szGroupName) ? QString() : szGroupName;
        std::shared_ptr<IMGroup> group = a->GetGroup(local);
        if (!group) {
            group = a->AddGroup(local);
            a->RaiseGroupReceived(local);
        }
        if (AOLGroups && !AOLGroups->Exists(local)) AOLGroups->Add(group, local);
        // A listed contact is reused. A new one is added to all contacts and own contacts, given
        // its stored rename, and announced.
        std::shared_ptr<IMAOLContact> contact = listedContact<IMAOLContact>(szUsername, IMNetworkTypeAOLICQ);
        if (!contact) {
            contact = std::static_pointer_cast<IMAOLContact>(makeContact(IMNetworkTypeAOLICQ, szUsername));
            contact->iDisplayName = szNickName;
            a->AllContacts()->Add(contact, IMNetworkTypeAOLICQ);
            a->MyContacts()->Add(contact, IMNetworkTypeAOLICQ);
            a->GetRenamed(*contact);
            a->RaiseContactReceivedToMyContacts(contact->GetIMC());
        }
        // For the root the server's own group name is kept on the contact, since the local name is
        // empty.
        if (local.isEmpty()) contact->iGroupName = szGroupName;
        // Each call adds and announces the contact in the group, whether it was new or not.
        a->AddContactToGroupLocal(contact->GetIMC(), local);
        a->RaiseContactReceivedToGroup(contact->GetIMC(), local);
    }
    KELMORA_PASS_ON("IMIntegrationManager.AddUserToFolderAOL")
}

void IMIntegrationManager::AOL_Online() {
    // Online state is set before the guarded steps, so a step that fails does not leave the
    // network marked offline.
    bAOLOnline = true;
    AOLStatus = IMUserStatusOnline;
    guard("AOL_Online", [&] { SetAOLPermitMode(); });
    guard("AOL_Online", [&] { emit Connected(IMNetworkTypeAOLICQ); });
    // Moving the cache out leaves aolCache empty, so cached adds replay only once. Each entry has
    // its own guard, so one bad entry does not stop the rest.
    if (const std::shared_ptr<platform::Collection2<QString>> cache = std::move(aolCache)) {
        for (const QString& entry : cache->Collection()) {
            const QStringList f = entry.split(QLatin1Char('|'));
            guard("AOL_Online", [&] { AddUserToFolderAOL(f.value(0), f.value(2), f.value(1)); });
        }
    }
    // List completion is raised only after the cached adds are replayed.
    guard("AOL_Online", [&] { app()->RaisePublicNetworkContactListCompleted(IMNetworkTypeAOLICQ); });
}

void IMIntegrationManager::AOL_IMReceived(const QString& szUsername, const QString& szHTTPMsg, bool HTML) {
    guard("AOL_IMReceived", [&] {
        // A sender with no contact becomes a stranger contact, with the blank-free name as both
        // username and display name.
        const std::shared_ptr<PublicNetworkContact> contact =
            knownOrStranger(IMNetworkTypeAOLICQ, withoutBlanks(szUsername), withoutBlanks(szUsername));
        const QString text = GatewayText::ReceivedText(szHTTPMsg, HTML);
        // A separate guard keeps a failed log write from stopping delivery of the message.
        guard("AOL_IMReceived", [&] {
            SaveToLog(kLogKind, contact->ID(), contact->Username(), QString::fromLatin1(kMessageReceived), text,
                      kDirectionReceived);
        });
        app()->iIntegrationManager_MsgReceived(*contact, text);
    });
}

void IMIntegrationManager::AOL_UserStatus2(const QString& szUser, qint32 bOnline, qint32 iIdle,
                                           const QString& /*szDisplayName*/) {
    guard("AOL_UserStatus2", [&] {
        const QString user = withoutBlanks(szUser);
        if (user == m_szAOLUserName) return;
        const std::shared_ptr<IMAOLContact> contact = listedContact<IMAOLContact>(user, IMNetworkTypeAOLICQ);
        if (!contact) return;
        // For an ICQ number the wanted value is the idle figure when online, else kICQOffline.
        // Other users compare their status to bOnline. When nothing changed, no event is raised.
        if (IMAOLContact::IsICQNumber(user)) {
            const qint16 wanted = bOnline != 0 ? qint16(iIdle) : IMAOLContact::kICQOffline;
            if (contact->iStatusICQ == wanted) return;
            contact->iStatusICQ = wanted;
        } else if (contact->Status() == bOnline) {
            return;
        }
        contact->setStatus(qint16(bOnline));
        app()->RaiseStatusChanged(contact->GetIMC());
    });
}

void IMIntegrationManager::AOL_GotICQICQInfo(const QString& uin, const QString& allinfo) {
    guard("AOL_GotICQICQInfo", [&] {
        const std::shared_ptr<IMAOLContact> contact = listedContact<IMAOLContact>(uin, IMNetworkTypeAOLICQ);
        if (!contact) return;
        // The fields go in the order nick, first, last, email. value() makes missing fields empty,
        // so "ann|Ann" leaves last name and email blank.
        const QStringList f = allinfo.split(QLatin1Char('|'));
        contact->iNickName = f.value(0);
        contact->iFirstName = f.value(1);
        contact->iLastName = f.value(2);
        contact->iEmail = f.value(3);
        contact->iDisplayName = contact->iNickName;
        app()->RaiseContactInformationUpdated(contact->GetIMC());
    });
}

void IMIntegrationManager::AOL_GotICQInfo(const QString& szUsername, const QString& szRealname) {
    guard("AOL_GotICQInfo", [&] {
        // Only the display name changes here, and no event is raised.
        if (const auto contact = listedContact<IMAOLContact>(szUsername, IMNetworkTypeAOLICQ))
            contact->iDisplayName = szRealname;
    });
}

void IMIntegrationManager::AOL_UserTyping(const QString& szUser, qint32 iTyping) {
    guard("AOL_UserTyping", [&] {
        // Only the value 1 counts as typing; any other value means the contact stopped.
        if (const auto contact = listedContact<IMAOLContact>(withoutBlanks(szUser), IMNetworkTypeAOLICQ))
            ReceivedTyping(*contact, iTyping == 1);
    });
}

void IMIntegrationManager::AOL_AOLError(qint32 iErrorCode) {
    // The failure is raised first, and then the flags are cleared whether or not the event failed.
    guard("AOL_AOLError", [&] {
        app()->RaisePublicNetworkConnectionFailed(IMNetworkTypeAOLICQ, IMErrorCode_ServerRefused,
                                                  aolErrorText(iErrorCode));
    });
    bAOLFailed = true;
    bAOLOnline = false;
}

void IMIntegrationManager::AOL_LostConnection() {
    // The state is read before it is cleared. A session that was online reports Disconnected; one
    // that was still connecting reports a refused login.
    const bool wasOnline = bAOLOnline;
    bAOLFailed = true;
    bAOLOnline = false;
    guard("AOL_LostConnection", [&] { CleanNetwork(IMNetworkTypeAOLICQ); });
    guard("AOL_LostConnection", [&] {
        if (wasOnline)
            emit Disconnected(IMNetworkTypeAOLICQ);
        else
            app()->RaisePublicNetworkConnectionFailed(IMNetworkTypeAOLICQ, IMErrorCode_ServerRefused,
                                                      QString::fromLatin1(kLoginRefused));
    });
}

void IMIntegrationManager::AOL_FileTransferReceived(const QString& /*szUser*/, const QString& /*szFileName*/,
                                                    qint32 /*iFileSize*/, const QString& szFileId) {
    guard("AOL_FileTransferReceived", [&] {
        // Incoming files are declined whenever the gateway is set, and the other arguments are
        // unused.
        if (AOL) AOL->DeclineFile(szFileId);
    });
}
