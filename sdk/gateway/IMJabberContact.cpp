/*
 * The object behind one Jabber contact: it keeps the user name, the server's display name, a local
 * rename and a presence code, and reaches the gateway and session through the manager it holds
 * weakly. Messages, typing and roster removal go to the manager's Jabber gateway, while list
 * membership, groups, logging and error reporting go to the session. Lookups of the manager or
 * session throw kObjectNotSet once either is gone. Operations Jabber does not offer here report an
 * invalid call through the session's error state.
 */
#include "IMJabberContact.h"

#include "sdk/gateway/Gatefennel.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/AudioVideoStuff.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/SplitMessage.h"
#include "sdk/model/IMContact.h"
#include "sdk/session/IMApp.h"

#include <QStringList>

namespace {

// Codes passed to the gateway's SendTyping: 0 for started, 1 for stopped.
constexpr qint32 kTypingStarted = 0, kTypingStopped = 1;
constexpr char kMessageSent[] = "Message Sent";
constexpr quint8 kDirectionSent = 1;

}  // namespace

// The manager is held weakly, so a contact never keeps the manager alive.
IMJabberContact::IMJabberContact(const std::shared_ptr<IMIntegrationManager>& parent, const QString& username)
    : iUsername(username), iParent(parent) {}

// Every operation that needs the gateway or session goes through here and throws once the manager
// has been released.
std::shared_ptr<IMIntegrationManager> IMJabberContact::manager() const {
    std::shared_ptr<IMIntegrationManager> m = iParent.lock();
    if (!m) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return m;
}

std::shared_ptr<IMApp> IMJabberContact::app() const {
    std::shared_ptr<IMApp> a = manager()->MyApp();
    if (!a) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return a;
}

void IMJabberContact::fail(void (ErrorState::*setter)()) const { app()->Errors().Fail(setter); }

void IMJabberContact::requireOnline() const {
    if (!manager()->bJABOnline) fail(&ErrorState::ErrorNotConnected);
}

// The rename is kept here and handed to the session; it then takes precedence in DisplayName.
void IMJabberContact::setDisplayName(const QString& name) {
    sRenamed = name;
    app()->SetRenamed(*this);
}

// Order: local rename, then the server's display name, then the user name. With no rename and an
// empty display name, the user name is shown.
QString IMJabberContact::DisplayName() const {
    if (!sRenamed.isEmpty()) return sRenamed;
    return iDisplayName.isEmpty() ? iUsername : iDisplayName;
}

// Derived from the user name alone, so two objects for the same Jabber user get the same ID, which
// InGroup and the log rely on.
qint32 IMJabberContact::ID() const { return Crc32::Compute(QStringLiteral("JAB_") + iUsername, -1); }

bool IMJabberContact::InAllContacts() const {
    const std::shared_ptr<IMContacts> all = app()->AllContactsStore();
    return all && all->Item2(iUsername, IMNetworkTypeJabber);
}

bool IMJabberContact::InMyContacts() const {
    const std::shared_ptr<IMContacts> mine = app()->MyContactsStore();
    return mine && mine->Item2(iUsername, IMNetworkTypeJabber);
}

// Unlike manager(), this returns null instead of throwing when the manager is gone.
std::shared_ptr<SessionLink> IMJabberContact::ParentApp() const {
    const std::shared_ptr<IMIntegrationManager> m = iParent.lock();
    return m ? m->MyApp() : nullptr;
}

std::shared_ptr<IMFileTransfer> IMJabberContact::SendFile(const QString& filePath) {
    return manager()->StartFT(filePath, GetIMC());
}

void IMJabberContact::SendIsTyping(bool IsTyping) {
    const std::shared_ptr<IMIntegrationManager> m = manager();
    requireOnline();
    if (!m->JAB) throw Globals::RuntimeError(Globals::kObjectNotSet);
    m->JAB->SendTyping(iUsername, IsTyping ? kTypingStarted : kTypingStopped);
}

// Each piece of at most kMaxPiece characters is sent and then logged as sent, so the log holds the
// pieces rather than the whole text.
void IMJabberContact::SendMessage(const QString& Message) {
    const std::shared_ptr<IMIntegrationManager> m = manager();
    requireOnline();
    if (!m->JAB) throw Globals::RuntimeError(Globals::kObjectNotSet);
    QStringList pieces;
    Types::SplitMessage(Message, kMaxPiece, pieces);
    for (const QString& piece : pieces) {
        m->JAB->SendMessage(iUsername, piece);
        m->SaveToLog(kLogKind, ID(), iUsername, QString::fromLatin1(kMessageSent), piece, kDirectionSent);
    }
}

// Presence codes 1 and 2 are online, 3 and 5 not available, 4 busy; any other code, 0 included, is
// offline.
IMContactStatus IMJabberContact::Status() const {
    switch (iStatus) {
    case 1:
    case 2: return IMContactStatusOnline;
    case 3:
    case 5: return IMContactStatusNotAvailable;
    case 4: return IMContactStatusBusy;
    default: return IMContactStatusOffline;
    }
}

bool IMJabberContact::InGroup(const QString& GroupName) {
    return app()->IsUserInGroup(IMNetworkTypeJabber, ID(), GroupName);
}

std::shared_ptr<IMGroups> IMJabberContact::ParentGroups() { return manager()->UserGroupsLocal(GetIMC()); }

void IMJabberContact::AddContact(const QString& GroupName) {
    requireOnline();
    app()->AddContact(iUsername, IMNetworkTypeJabber, GroupName);
}

void IMJabberContact::CopyToGroup(const QString& /*GroupName*/) { fail(&ErrorState::ErrorInvalidCall); }

// Moving is not offered on Jabber: after the online and MyContacts checks it reports an invalid
// call.
void IMJabberContact::MoveToGroup(const QString& /*GroupName*/, const QString& /*szFromGroup*/) {
    requireOnline();
    if (!app()->IsUserInMyContacts(iUsername, IMNetworkTypeJabber)) fail(&ErrorState::ErrorContactNotFound);
    fail(&ErrorState::ErrorInvalidCall);
}

// Only an empty name or the all-groups name is accepted. The roster entry is removed first, then
// every local group (empty name), then MyContacts.
void IMJabberContact::RemoveContact(const QString& GroupName) {
    if (!GroupName.isEmpty() && GroupName != QLatin1String(kAllGroups)) fail(&ErrorState::ErrorInvalidCall);
    const std::shared_ptr<IMIntegrationManager> m = manager();
    // Without a gateway there is nothing to take the contact off the roster.
    if (!m->JAB) throw Globals::RuntimeError(Globals::kObjectNotSet);
    m->JAB->RemoveContact(iUsername);
    const std::shared_ptr<IMApp> a = app();
    a->RemoveContactFromGroupLocal(GetIMC(), QString());
    if (const std::shared_ptr<IMContacts> mine = a->MyContactsStore())
        mine->Remove(shared_from_this(), IMNetworkTypeJabber);
}

void IMJabberContact::RemoveFromHisContacts() { fail(&ErrorState::ErrorInvalidCall); }

void IMJabberContact::UpdateContactInfo() { fail(&ErrorState::ErrorInvalidCall); }

// Two URLs are built for the same room with the two ids and the two user names swapped. The
// contact's version is sent to the contact as a message; the user's own version is returned.
QString IMJabberContact::chat(bool enabled, bool video) {
    requireOnline();
    if (!enabled) fail(&ErrorState::ErrorNotAllowed);
    const std::shared_ptr<IMApp> a = app();
    const QString own = manager()->m_szJABUserName;
    QString mid, hid, room;
    AudioVideoStuff::NuevoVoiceChat(own, iUsername, mid, hid, room);
    const auto build = video ? &AudioVideoStuff::GenerarVideoChatUrl : &AudioVideoStuff::GenerarVoiceChatUrl;
    const QString mine = build(*a, mid, hid, own, iUsername, room);
    SendMessage(build(*a, hid, mid, iUsername, own, room));
    return mine;
}

QString IMJabberContact::VoiceChat() {
    requireOnline();
    return chat(app()->AVEnabled(), false);
}

QString IMJabberContact::VideoChat() {
    requireOnline();
    return chat(app()->VideoEnabled(), true);
}

// A contact the manager finds in a list is returned as it is. Otherwise each call wraps this
// object in a new facade.
std::shared_ptr<IMContact> IMJabberContact::GetIMC() const {
    const std::shared_ptr<IMIntegrationManager> m = iParent.lock();
    if (std::shared_ptr<IMContact> listed = m ? m->FindIMC(*this) : nullptr) return listed;
    // A contact known from one notice only (typing) is in no list: its events
    // still carry a facade of it.
    auto facade = std::make_shared<IMContact>();
    facade->SetInterface(std::const_pointer_cast<IMJabberContact>(shared_from_this()));
    return facade;
}

// Refusing does nothing. Accepting adds the contact without naming a group.
void IMJabberContact::Authorize(bool bAuthorize) {
    if (bAuthorize) AddContact(QString());
}
