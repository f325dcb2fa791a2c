/*
 * Implements the phone-number contact. Each operation first reaches the owning session through the
 * weak parent link, using app() alone or loggedOn() when the server is needed. It then sends a
 * session command, hands folder work to the session and ContactFolderOps, or refuses. The ID is
 * the Crc32 of the number with kCrcSeed, so InitContact, InitNumber and the lookups by ID in the
 * contact stores all use the same key for the same number. Folder moves are built from AddToGroup
 * and RemoveFromGroup, with requireInMyContacts checked first.
 */
#include "IMSMSContact.h"

#include "platform/Clock.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/model/WrapIMC.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/session/ContactFolderOps.h"
#include "sdk/codec/ContactListParams.h"
#include "sdk/codec/ContactRecord.h"
#include "sdk/codec/FieldText.h"
#include "sdk/session/IMApp.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/codec/SmsParams.h"

namespace {

// Log kind that SendMessage passes to SaveToLog for each sent text; kSent marks the record as
// outgoing.
constexpr qint16 kLogKind = 153;
constexpr quint8 kSent = 1;
// The same seed is used wherever a phone number or user name becomes an ID, so an ID computed here
// matches the ones the message router and the session compute.
constexpr qint32 kCrcSeed = -1;

}  // namespace

// The parent is held weakly. Once the session is gone, every call that needs it throws
// kObjectNotSet instead of reaching a destroyed session.
std::shared_ptr<IMApp> IMSMSContact::app() const {
    std::shared_ptr<IMApp> a = iParent.lock();
    if (!a) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return a;
}

// Adds the logon check to app(): an inactive session goes to Fail with ErrorNotConnected before
// any server work is attempted.
std::shared_ptr<IMApp> IMSMSContact::loggedOn() const {
    std::shared_ptr<IMApp> a = app();
    if (!a->SessionActive()) a->Errors().Fail(&ErrorState::ErrorNotConnected);
    return a;
}

// Relies on shared_from_this, so this object must be owned by a shared_ptr when any folder or
// event operation runs.
std::shared_ptr<IMContact> IMSMSContact::facade() { return Types::WrapIMC(shared_from_this()); }

// Unlike app(), this returns null when the session is gone instead of throwing.
std::shared_ptr<SessionLink> IMSMSContact::ParentApp() const { return iParent.lock(); }

// Null without a session, otherwise the session's own wrapper for this contact.
std::shared_ptr<IMContact> IMSMSContact::GetIMC() const {
    const std::shared_ptr<IMApp> a = iParent.lock();
    return a ? a->GetIMC(*this) : nullptr;
}

// Declared noreturn, so the value-returning members below that call only this need no return
// statement.
void IMSMSContact::refuse() const { app()->Errors().Fail(&ErrorState::ErrorInvalidCall); }

// Example: "5551234|Ann" gives username 5551234, nick Ann and an ID taken from the number alone,
// so a later rename never changes the ID.
void IMSMSContact::InitContact(const QString& Text) {
    QString number, name;
    SmsRecord::split(Text, number, name);
    iUsername = number;
    iID = Crc32::Compute(number, kCrcSeed);
    iNick = name;
}

void IMSMSContact::InitNumber(const QString& number) {
    iUsername = number;
    iID = Crc32::Compute(number, kCrcSeed);
    iNick = number;
}

// Looks the contact up by number, not by ID, and does not require a logged-on session.
bool IMSMSContact::InAllContacts() const { return bool(app()->AllContacts()->Item2(iUsername, IMNetworkTypeSMS)); }

// Only checks the logon; the answer is whatever was last stored in iReverseList.
bool IMSMSContact::InHisContacts() const {
    loggedOn();
    return iReverseList;
}

bool IMSMSContact::InMyContacts() const { return bool(loggedOn()->MyContacts()->Item2(iUsername, IMNetworkTypeSMS)); }

bool IMSMSContact::InGroup(const QString& GroupName) {
    return loggedOn()->IsUserInGroup(IMNetworkTypeSMS, iID, GroupName);
}

std::shared_ptr<IMGroups> IMSMSContact::ParentGroups() { return app()->UserGroupsLocal(facade()); }

// Returns early when the contact is already present, so neither the add nor the event is repeated
// for an existing entry.
void IMSMSContact::AddToAllContacts() {
    if (InAllContacts()) return;
    const std::shared_ptr<IMApp> a = app();
    a->AllContacts()->Add(shared_from_this(), IMNetworkTypeSMS);
    a->RaiseContactAddedToAllContacts(facade());
}

void IMSMSContact::SendData(const QString& /*Name*/, const QVariant& /*Data*/, bool /*Store*/) { refuse(); }
std::shared_ptr<IMFileTransfer> IMSMSContact::SendFile(const QString& /*filePath*/) { refuse(); }
QString IMSMSContact::VoiceChat() { refuse(); }
QString IMSMSContact::VideoChat() { refuse(); }
void IMSMSContact::RemoveFromHisContacts() { refuse(); }

// The server text is "number|name" cut to kMaxObjectTextChars, while iNick keeps the whole name,
// so a long name can be shorter on the server than locally.
void IMSMSContact::setDisplayName(const QString& name) {
    const std::shared_ptr<IMApp> a = loggedOn();
    RenameObjectParams p;
    p.type = ContactListParams::kSmsContact;
    p.id = iID;
    p.text = FieldText::left(SmsRecord::join(iUsername, name), kMaxObjectTextChars);
    a->SendCommand(SessionCommands::CmdRenameObject, p.buildExact());
    iNick = name;
}

// The text is cut both to kMaxMessageChars and to the byte limit SmsParams allows for this phone.
// The log records the cut text, which is the text actually sent. Adding to all contacts first lets
// an incoming SMS from this number find this object.
void IMSMSContact::SendMessage(const QString& Message) {
    const std::shared_ptr<IMApp> a = loggedOn();
    AddToAllContacts();
    SmsParams p;
    p.phone = iUsername;
    p.number = platform::Clock::tickCount();
    p.text = FieldText::left(Message, kMaxMessageChars, SmsParams::maxTextBytes(p.phone));
    a->SendCommand(SessionCommands::CmdSendSMS, p.build());
    a->SaveToLog(kLogKind, iID, iUsername, QStringLiteral("Message Sent"), p.text, kSent);
}

// ---- Folders ----

void IMSMSContact::requireInMyContacts() const {
    // Uses app(), not loggedOn(), so this check works without an active session.
    const std::shared_ptr<IMApp> a = app();
    if (!a->IsUserInMyContacts(iUsername, IMNetworkTypeSMS)) a->Errors().Fail(&ErrorState::ErrorContactNotFound);
}

void IMSMSContact::AddContact(const QString& GroupName) { app()->AddContact(iUsername, IMNetworkTypeSMS, GroupName); }

// Membership is read before the local add, so the server object is sent only when the group did
// not hold the contact on entry.
void IMSMSContact::AddToGroup(const QString& GroupName) {
    const std::shared_ptr<IMApp> a = loggedOn();
    const std::shared_ptr<IMGroup> group = a->AddGroup(GroupName);
    // A folder that already holds the contact gets no second server object.
    const bool member = group->IsMember(iID, IMNetworkTypeSMS);
    a->AddContactToGroupLocal(facade(), GroupName);
    // A group ID of 0 means the group has no server folder yet, so the contact waits on the
    // group's list instead of going to the server.
    if (group->ID() == 0)
        group->AddPendingContact(facade());
    else if (!member)
        a->AddObject(group->ID(), ContactListParams::kSmsContact, iID, SmsRecord::join(iUsername, iNick));
}

void IMSMSContact::RemoveFromGroup(const QString& GroupName) {
    const std::shared_ptr<IMApp> a = loggedOn();
    ContactFolderOps::RemoveFromGroup(*a, facade(), iID, IMNetworkTypeSMS, ContactListParams::kSmsContact, GroupName);
}

void IMSMSContact::RemoveFromMyContacts() {
    const std::shared_ptr<IMApp> a = loggedOn();
    requireInMyContacts();
    ContactFolderOps::RemoveFromMyContacts(*a, shared_from_this(), facade(), iID, IMNetworkTypeSMS, ContactListParams::kSmsContact);
}

// Adds to the new group and leaves every existing membership in place.
void IMSMSContact::CopyToGroup(const QString& GroupName) {
    requireInMyContacts();
    AddToGroup(GroupName);
}

// Example: a move from kAllGroups to "Work" adds the contact to Work and then removes it from
// every other group it belongs to. A move from "Home" removes it from Home only.
void IMSMSContact::MoveToGroup(const QString& GroupName, const QString& szFromGroup) {
    requireInMyContacts();
    const std::shared_ptr<IMApp> a = app();
    const bool fromAll = szFromGroup == QLatin1String(kAllGroups);
    if (!fromAll) a->VerifyInGroupOrRaiseError(facade(), szFromGroup);
    // bMoved is set only when the target group does not exist yet, so AddToGroup will create it.
    if (!a->GetGroup(GroupName)) bMoved = true;
    AddToGroup(GroupName);
    if (!fromAll) {
        RemoveFromGroup(szFromGroup);
        return;
    }
    // Read after AddToGroup, so the list includes the target group, which the name check skips.
    const std::shared_ptr<IMGroups> groups = ParentGroups();
    for (const std::shared_ptr<IMGroup>& group : *groups)
        if (group->GroupName() != GroupName) RemoveFromGroup(group->GroupName());
}

void IMSMSContact::RemoveContact(const QString& GroupName) {
    // Set before either removal path and stays set even when the removal then fails.
    bForcedDelete = true;
    if (GroupName == QLatin1String(kAllGroups))
        RemoveFromMyContacts();
    else
        RemoveFromGroup(GroupName);
}
