/*
 * Forwards each member of the public contact object to the IMContactInterface it holds, returning
 * results and passing failures unchanged. Every forwarder goes through contact(), which checks the
 * held pointer on each call. The pointer is shared, so several facades can stand for the same
 * contact, and the contact stays alive while any of them holds it.
 */
#include "IMContact.h"

#include "platform/Error.h"
#include "sdk/model/Globals.h"

// m_contact starts empty, so every member called before SetInterface throws error 91.
IMContact::IMContact() = default;
IMContact::~IMContact() = default;

// The check runs on every call, so a facade that is later given null fails with 91 instead of
// dereferencing an empty pointer.
IMContactInterface& IMContact::contact() const {
    if (!m_contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return *m_contact;
}

// Replaces the held contact and releases this facade's share of the previous one. Passing null
// detaches the facade.
void IMContact::SetInterface(std::shared_ptr<IMContactInterface> contact) { m_contact = std::move(contact); }

void IMContact::setDisplayName(const QString& name) { contact().setDisplayName(name); }
QString IMContact::DisplayName() const { return contact().DisplayName(); }
QString IMContact::Email() const { return contact().Email(); }
QString IMContact::FirstName() const { return contact().FirstName(); }
qint32 IMContact::ID() const { return contact().ID(); }
bool IMContact::InAllContacts() const { return contact().InAllContacts(); }
bool IMContact::InHisContacts() const { return contact().InHisContacts(); }
bool IMContact::InMyContacts() const { return contact().InMyContacts(); }
QString IMContact::LastName() const { return contact().LastName(); }
IMNetworkType IMContact::NetworkType() const { return contact().NetworkType(); }
std::shared_ptr<SessionLink> IMContact::ParentApp() const { return contact().ParentApp(); }
// Name, Data and Store are passed as given. The defaults of an empty QVariant and false come from
// the declaration.
void IMContact::SendData(const QString& Name, const QVariant& Data, bool Store) { contact().SendData(Name, Data, Store); }
std::shared_ptr<IMFileTransfer> IMContact::SendFile(const QString& filePath) { return contact().SendFile(filePath); }
void IMContact::SendIsTyping(bool IsTyping) { contact().SendIsTyping(IsTyping); }
void IMContact::SendMessage(const QString& Message) { contact().SendMessage(Message); }
IMContactStatus IMContact::Status() const { return contact().Status(); }
void IMContact::setTag(const QVariant& value) { contact().setTag(value); }
QVariant IMContact::Tag() const { return contact().Tag(); }
QString IMContact::Username() const { return contact().Username(); }
bool IMContact::InGroup(const QString& GroupName) { return contact().InGroup(GroupName); }
std::shared_ptr<IMGroups> IMContact::ParentGroups() { return contact().ParentGroups(); }
void IMContact::AddContact(const QString& GroupName) { contact().AddContact(GroupName); }
void IMContact::CopyToGroup(const QString& GroupName) { contact().CopyToGroup(GroupName); }
// szFromGroup defaults to kAllGroups when the caller leaves it out.
void IMContact::MoveToGroup(const QString& GroupName, const QString& szFromGroup) {
    contact().MoveToGroup(GroupName, szFromGroup);
}
// GroupName defaults to kAllGroups when the caller leaves it out.
void IMContact::RemoveContact(const QString& GroupName) { contact().RemoveContact(GroupName); }
void IMContact::RemoveFromHisContacts() { contact().RemoveFromHisContacts(); }
void IMContact::UpdateContactInfo() { contact().UpdateContactInfo(); }
QString IMContact::VoiceChat() { return contact().VoiceChat(); }
QString IMContact::VideoChat() { return contact().VideoChat(); }
bool IMContact::IsAutomaticContact() const { return contact().IsAutomaticContact(); }
// Always authorizes with true; this facade offers no member that passes false.
void IMContact::AuthorizationRequestAccept() { contact().Authorize(true); }
