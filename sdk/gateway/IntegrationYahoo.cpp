// The gateway manager's handlers of the Yahoo gateway's events. Each handler
// reports a failure of one of its steps under its own name and goes on.
#include "IMIntegrationManager.h"

#include "sdk/gateway/Gatebramble.h"
#include "sdk/gateway/GatewayText.h"
#include "sdk/gateway/IMYHOContact.h"
#include "sdk/gateway/ListedContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"

namespace {

// Log kind and direction passed to SaveToLog with each received Yahoo message.
constexpr qint16 kLogKind = 161;
constexpr quint8 kDirectionReceived = 0;
constexpr char kMessageReceived[] = "Message Received";
// An error text equal to this, and nothing else, is treated as a rejected sign-on.
constexpr char kWrongAccount[] = "50000";
// Error code thrown when the extra info lacks its e-mail field.
constexpr int kSubscriptOutOfRange = 9;

}  // namespace

// A group named after the user is the root group, mirroring AddContactToGroup. A new group is
// made, announced and registered. A new contact is made and listed in both stores. The group event
// is raised for every entry, even one for a contact already in the group.
void IMIntegrationManager::YHO_YHOAddToFL(const QString& szUser, const QString& szGroupName,
                                          const QString& szRealname) {
    guard("YHO_YHOAddToFL", [&] {
        const std::shared_ptr<IMApp> a = app();
        const QString local = szGroupName == szUser ? QString() : szGroupName;
        std::shared_ptr<IMGroup> group = a->GetGroup(local);
        if (!group) {
            group = a->AddGroup(local);
            a->RaiseGroupReceived(local);
        }
        if (YHOGroups && !YHOGroups->Exists(local)) YHOGroups->Add(group, local);
        std::shared_ptr<IMYHOContact> contact = listedContact<IMYHOContact>(szUser, IMNetworkTypeYHO);
        if (!contact) {
            contact = std::static_pointer_cast<IMYHOContact>(makeContact(IMNetworkTypeYHO, szUser));
            contact->iDisplayName = szRealname.isEmpty() ? szUser : szRealname;
            a->AllContacts()->Add(contact, IMNetworkTypeYHO);
            a->MyContacts()->Add(contact, IMNetworkTypeYHO);
            a->GetRenamed(*contact);
            a->RaiseContactReceivedToMyContacts(contact->GetIMC());
        }
        if (!group->IsMember(contact->ID(), IMNetworkTypeYHO)) a->AddContactToGroupLocal(contact->GetIMC(), local);
        a->RaiseContactReceivedToGroup(contact->GetIMC(), local);
    });
}

void IMIntegrationManager::YHO_AddRequest(const QString& szWho, const QString& /*szMsg*/, qint32 reqId) {
    guard("YHO_AddRequest", [&] {
        const auto contact =
            asNetworkContact<IMYHOContact>(knownOrStranger(IMNetworkTypeYHO, szWho, szWho));
        // The request id stays with the contact, so the answer to this request can carry it.
        contact->reqId = reqId;
        app()->RaiseAuthorizationRequest(*contact);
    });
}

void IMIntegrationManager::YHO_YHOContactListDone() {
    guard("YHO_YHOContactListDone", [&] { app()->RaisePublicNetworkContactListCompleted(IMNetworkTypeYHO); });
}

// The HTML flag goes to the text conversion. Unlike MSN, the converted text is both logged and
// delivered. The log step has its own guard, so a log failure still delivers the message.
void IMIntegrationManager::YHO_YHOIMReceived(const QString& szUsername, const QString& szMsg, bool HTML) {
    guard("YHO_YHOIMReceived", [&] {
        const std::shared_ptr<PublicNetworkContact> contact = knownOrStranger(IMNetworkTypeYHO, szUsername, szUsername);
        const QString text = GatewayText::ReceivedText(szMsg, HTML);
        guard("YHO_YHOIMReceived", [&] {
            SaveToLog(kLogKind, contact->ID(), contact->Username(), QString::fromLatin1(kMessageReceived), text,
                      kDirectionReceived);
        });
        app()->iIntegrationManager_MsgReceived(*contact, text);
    });
}

void IMIntegrationManager::YHO_YHOUserStatus(const QString& szUser, qint32 iStatus, const QString& /*szStatusMsg*/) {
    guard("YHO_YHOUserStatus", [&] {
        // Status reports for the signed-in account itself are ignored.
        if (szUser == m_szYHOUserName) return;
        const std::shared_ptr<IMYHOContact> contact = listedContact<IMYHOContact>(szUser, IMNetworkTypeYHO);
        if (!contact) return;
        const IMContactStatus mapped = YHOContactStatus(iStatus);
        if (contact->Status() == mapped) return;
        contact->setStatus(mapped);
        app()->RaiseStatusChanged(contact->GetIMC());
    });
}

// An iTyping of 1 means started; any other value means stopped.
void IMIntegrationManager::YHO_YHOUserTyping(const QString& szUser, qint32 iTyping) {
    guard("YHO_YHOUserTyping", [&] {
        if (const auto contact = listedContact<IMYHOContact>(szUser, IMNetworkTypeYHO))
            ReceivedTyping(*contact, iTyping == 1);
    });
}

void IMIntegrationManager::YHO_YHOExtraInfoReceived(const QString& szUser, const QString& szExtraInfo) {
    guard("YHO_YHOExtraInfoReceived", [&] {
        const std::shared_ptr<IMYHOContact> contact = listedContact<IMYHOContact>(szUser, IMNetworkTypeYHO);
        if (!contact) return;
        // Field 0 is the real name and field 1 the e-mail. For example, "Ann" alone gives one
        // field: the missing e-mail is reported, realName becomes "Ann", and the update event is
        // still raised.
        const QStringList f = szExtraInfo.split(QLatin1Char('|'));
        // An answer without the e-mail field is reported; the name still counts.
        guard("YHO_YHOExtraInfoReceived", [&] {
            if (f.size() < 2) throw Globals::RuntimeError(kSubscriptOutOfRange);
            contact->Email_ = f[1];
        });
        contact->realName = f.value(0);
        app()->RaiseContactInformationUpdated(contact->GetIMC());
    });
}

// The flags are set before Connected, so its listeners see Yahoo online.
void IMIntegrationManager::YHO_YHOOnline() {
    bYHOOnline = true;
    YHOStatus = IMUserStatusOnline;
    guard("YHO_YHOOnline", [&] { emit Connected(IMNetworkTypeYHO); });
}

void IMIntegrationManager::YHO_YHOError(const QString& szError) {
    // A rejected sign-on is reported, but no cleanup or termination is done here.
    if (szError == QLatin1String(kWrongAccount)) {
        bYHOFailed = true;
        guard("YHO_YHOError", [&] {
            app()->RaisePublicNetworkConnectionFailed(IMNetworkTypeYHO, IMErrorCode_ServerRefused,
                                                      QStringLiteral("Invalid Username or Password"));
        });
        bYHOOnline = false;
        return;
    }
    // Other errors matter only once online. Then the network is cleaned up, marked failed, ended,
    // and a disconnect is raised.
    if (!bYHOOnline) return;
    guard("YHO_YHOError", [&] { CleanNetwork(IMNetworkTypeYHO); });
    bYHOOnline = false;
    bYHOFailed = true;
    guard("YHO_YHOError", [&] { TerminateManager(IMNetworkTypeYHO); });
    guard("YHO_YHOError", [&] { app()->RaiseDisconnectedFromNetwork(IMNetworkTypeYHO); });
}

void IMIntegrationManager::YHO_YHOLostConnection() {
    // Cleanup runs whether or not the sign-on had completed.
    guard("YHO_YHOLostConnection", [&] { CleanNetwork(IMNetworkTypeYHO); });
    if (bYHOOnline) {
        bYHOOnline = false;
        bYHOFailed = true;
        guard("YHO_YHOLostConnection", [&] { TerminateManager(IMNetworkTypeYHO); });
        guard("YHO_YHOLostConnection", [&] { emit Disconnected(IMNetworkTypeYHO); });
        return;
    }
    // The sign-on never completed: the gateway is still told to log out.
    guard("YHO_YHOLostConnection", [&] { TerminateManager(IMNetworkTypeYHO); });
    bYHOFailed = true;
    bYHOOnline = false;
    guard("YHO_YHOLostConnection", [&] {
        app()->RaisePublicNetworkConnectionFailed(IMNetworkTypeYHO, IMErrorCode_ServerRefused,
                                                  QStringLiteral("Login Failed"));
    });
}
