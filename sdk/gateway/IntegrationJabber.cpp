// The gateway manager's handlers of the Jabber gateway's events, and the
// forwarders its contacts use. The handlers trap nothing: a failure goes back
// to the gateway, which hands it on out of its Poll to the pump's reporter.
#include "IMIntegrationManager.h"

#include "sdk/gateway/IMJabberContact.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/session/IMApp.h"

namespace {

// Text sent with the connection-failed event when the connection drops before sign-on completed.
constexpr char kJabberLoginFailed[] = "User name or password incorrect";
// A Begin value equal to this means typing started; any other value means it stopped.
constexpr qint32 kTypingStarted = 0;

// A sender without a user part is a server or a service (a bare domain), never
// made a contact.
bool namesAUser(const QString& jid) { return jid.contains(QLatin1Char('@')); }

}  // namespace

// Forwards to the application, reporting a failure under this member's name.
void IMIntegrationManager::SaveToLog(qint16 Kind, qint32 ID, const QString& Username, const QString& What,
                                     const QString& Text, quint8 Direction) {
    try {
        app()->SaveToLog(Kind, ID, Username, What, Text, Direction);
    }
    KELMORA_PASS_ON("IMIntegrationManager.SaveToLog")
}

std::shared_ptr<IMFileTransfer> IMIntegrationManager::StartFT(const QString& FilePath,
                                                              const std::shared_ptr<IMContact>& contact) {
    try {
        return app()->StartFT(FilePath, contact);
    }
    KELMORA_PASS_ON("IMIntegrationManager.StartFT")
}

// No try block: a failure goes straight to the caller.
std::shared_ptr<IMContact> IMIntegrationManager::FindIMC(const IMContactInterface& contact) const {
    return app()->GetIMC(contact);
}

void IMIntegrationManager::ReceivedTyping(IMContactInterface& imc, bool isIt) { app()->SetContactTyping(imc, isIt); }

// Looks the name up among all Jabber contacts. A missing one is only constructed here, not listed,
// and *made (when made is not null) tells the caller which case happened, so the caller decides
// whether to list it. A listed entry of another type throws kObjectNotSet.
std::shared_ptr<IMJabberContact> IMIntegrationManager::jabberContact(const QString& name, bool* made) {
    const std::shared_ptr<IMContactInterface> found = app()->cAllContacts(name, IMNetworkTypeJabber);
    if (made) *made = !found;
    if (found) {
        // Only Jabber contacts are listed under network 5.
        if (auto jabber = std::dynamic_pointer_cast<IMJabberContact>(found)) return jabber;
        throw Globals::RuntimeError(Globals::kObjectNotSet);
    }
    return std::make_shared<IMJabberContact>(shared_from_this(), name);
}

// Lists a contact heard from outside the roster in all contacts only, not in my contacts. The
// rename is applied before the event, so listeners see the final name.
void IMIntegrationManager::jabberListAll(const std::shared_ptr<IMJabberContact>& contact) {
    const std::shared_ptr<IMApp> a = app();
    a->AllContacts()->Add(contact, IMNetworkTypeJabber);
    a->GetRenamed(*contact);
    a->RaiseContactAddedToAllContacts(contact->GetIMC());
}

// Puts a roster contact into both stores and the root group. With makeRoot false, a missing root
// group throws kObjectNotSet after the contact is already in both stores, and no group event is
// raised.
void IMIntegrationManager::jabberRosterEntry(const std::shared_ptr<IMJabberContact>& contact, bool makeRoot) {
    const std::shared_ptr<IMApp> a = app();
    a->MyContacts()->Add(contact, IMNetworkTypeJabber);
    a->AllContacts()->Add(contact, IMNetworkTypeJabber);
    a->GetRenamed(*contact);
    const std::shared_ptr<IMContact> facade = a->GetIMC(*contact);
    a->RaiseContactReceivedToMyContacts(facade);
    std::shared_ptr<IMGroup> root = a->GetGroup(QString());
    if (!root && makeRoot) root = a->AddGroup(QString());
    if (!root) throw Globals::RuntimeError(Globals::kObjectNotSet);
    root->AddMember(facade);
    a->RaiseContactReceivedToGroup(facade, QString());
}

// The online flag and status are set before Connected is emitted, so its listeners already see
// Jabber as online.
void IMIntegrationManager::JAB_Connected() {
    bJABOnline = true;
    JABStatus = IMUserStatusOnline;
    SetJABSubscriptionMode();
    emit Connected(IMNetworkTypeJabber);
}

// A contact that is already known keeps its display name. A new one shows its Jabber name until a
// better name arrives.
void IMIntegrationManager::JAB_ContactArrived(const QString& contact) {
    bool made = false;
    const std::shared_ptr<IMJabberContact> jabber = jabberContact(contact, &made);
    if (made) jabber->iDisplayName = contact;
    jabberRosterEntry(jabber, false);
}

// The display name is always overwritten, the group argument is ignored, and the root group is
// made if missing.
void IMIntegrationManager::JAB_ContactArrived2(const QString& Username, const QString& DisplayName,
                                              const QString& /*group*/) {
    const std::shared_ptr<IMJabberContact> jabber = jabberContact(Username);
    jabber->iDisplayName = DisplayName;
    jabberRosterEntry(jabber, true);
}

void IMIntegrationManager::JAB_ContactListCompleted() {
    app()->RaisePublicNetworkContactListCompleted(IMNetworkTypeJabber);
}

// An unknown sender, or an unchanged status, raises nothing. The status is narrowed to qint16 when
// it is stored.
void IMIntegrationManager::JAB_ContactStatusChange(const QString& contact, qint32 status) {
    const auto jabber = std::dynamic_pointer_cast<IMJabberContact>(app()->cAllContacts(contact, IMNetworkTypeJabber));
    if (!jabber || jabber->iStatus == status) return;
    jabber->iStatus = qint16(status);
    app()->RaiseStatusChanged(jabber->GetIMC());
}

void IMIntegrationManager::JAB_Disconnection(const QString& /*ErrorMsg*/) {
    // A drop during a deliberate close raises nothing.
    if (bJABClosing) return;
    if (bJABOnline) {
        bJABOnline = false;
        TerminateManager(IMNetworkTypeJabber);
        emit Disconnected(IMNetworkTypeJabber);
        return;
    }
    // The sign-on did not succeed; the gateway stays until it is ended or replaced.
    app()->RaisePublicNetworkConnectionFailed(IMNetworkTypeJabber, IMErrorCode_ServerRefused,
                                              QString::fromLatin1(kJabberLoginFailed));
}

void IMIntegrationManager::JAB_MessageReceived(const QString& From, const QString& msg) {
    bool made = false;
    const std::shared_ptr<IMJabberContact> jabber = jabberContact(From, &made);
    // A new sender without an '@' is dropped before it is listed or the message delivered. A new
    // user is listed in all contacts only.
    if (made && !namesAUser(From)) return;
    if (made) {
        jabber->iDisplayName = From;
        jabberListAll(jabber);
    }
    heardFrom(IMNetworkTypeJabber, From, made);
    app()->iIntegrationManager_MsgReceived(*jabber, msg);
}

void IMIntegrationManager::JAB_SubscriptionRequest(const QString& contact) {
    bool made = false;
    const std::shared_ptr<IMJabberContact> jabber = jabberContact(contact, &made);
    // Same screening as for messages. A new requester starts with status 0 and its Jabber name as
    // both username and display name.
    if (made && !namesAUser(contact)) return;
    if (made) {
        jabber->iStatus = 0;
        jabber->SetUsername(contact);
        jabber->iDisplayName = contact;
        jabberListAll(jabber);
    }
    heardFrom(IMNetworkTypeJabber, contact, made);
    app()->RaiseAuthorizationRequest(*jabber);
}

// Ignored; typing is handled by the variant that carries a Begin value.
void IMIntegrationManager::JAB_UserIsTyping(const QString& /*contact*/) {}

void IMIntegrationManager::JAB_UserIsTyping2(const QString& contact, qint32 Begin) {
    bool made = false;
    const std::shared_ptr<IMJabberContact> jabber = jabberContact(contact, &made);
    // An unknown sender is only constructed and renamed, not listed, yet its typing is still
    // reported. For example, Begin 0 reports started, and Begin 1 reports stopped.
    if (made) app()->GetRenamed(*jabber);
    ReceivedTyping(*jabber, Begin == kTypingStarted);
}
