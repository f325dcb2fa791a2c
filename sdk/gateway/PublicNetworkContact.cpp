/*
 * Implements contact behaviour shared across networks on top of a weak link to the manager.
 * manager() and app() lock that link and raise kObjectNotSet when the manager or its session is
 * gone, and most operations reach the session's stores and lists through them. The checks
 * requireOnline and requireListed run first and call fail, which never returns, so a refused
 * operation stops before any later step. The contact id is derived from the prefix and the user
 * name, and SetUsername keeps iObjId in step with it.
 */
#include "PublicNetworkContact.h"

#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/AudioVideoStuff.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/session/IMApp.h"

PublicNetworkContact::PublicNetworkContact(const std::shared_ptr<IMIntegrationManager>& parent, IMNetworkType network,
                                           const char* idPrefix)
    : iParent(parent), m_network(network), m_idPrefix(QString::fromLatin1(idPrefix)) {}

std::shared_ptr<IMIntegrationManager> PublicNetworkContact::manager() const {
    std::shared_ptr<IMIntegrationManager> m = iParent.lock();
    // Throwing here means a contact outliving its manager fails loudly on any call made through
    // manager().
    if (!m) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return m;
}

std::shared_ptr<IMApp> PublicNetworkContact::app() const {
    std::shared_ptr<IMApp> a = manager()->MyApp();
    if (!a) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return a;
}

void PublicNetworkContact::fail(void (ErrorState::*setter)()) const { app()->Errors().Fail(setter); }

void PublicNetworkContact::requireOnline() const {
    if (!online()) fail(&ErrorState::ErrorNotConnected);
}

void PublicNetworkContact::requireListed() const {
    requireOnline();
    if (!app()->IsUserInMyContacts(iUsername, m_network)) fail(&ErrorState::ErrorContactNotFound);
}

// iObjId must be refreshed here because ID() is computed from iUsername. Assigning iUsername
// directly would leave the stored id stale.
void PublicNetworkContact::SetUsername(const QString& name) {
    iUsername = name;
    iObjId = ID();
}

void PublicNetworkContact::setDisplayName(const QString& name) {
    sRenamed = name;
    app()->SetRenamed(*this);
}

// With prefix "MSN_" and name "bob", this is Crc32::Compute of the string "MSN_bob". It is
// recomputed on each call rather than read from iObjId.
qint32 PublicNetworkContact::ID() const { return Crc32::Compute(m_idPrefix + iUsername, -1); }

// A missing store counts as "not contained" instead of failing. app() still throws when the
// session is gone.
bool PublicNetworkContact::InAllContacts() const {
    const std::shared_ptr<IMContacts> all = app()->AllContactsStore();
    return all && all->Item2(iUsername, m_network);
}

bool PublicNetworkContact::InMyContacts() const {
    const std::shared_ptr<IMContacts> mine = app()->MyContactsStore();
    return mine && mine->Item2(iUsername, m_network);
}

// Unlike manager() and app(), this returns null instead of throwing when the manager is gone.
std::shared_ptr<SessionLink> PublicNetworkContact::ParentApp() const {
    const std::shared_ptr<IMIntegrationManager> m = iParent.lock();
    return m ? m->MyApp() : nullptr;
}

// No online test: the manager starts the transfer for this contact's facade.
std::shared_ptr<IMFileTransfer> PublicNetworkContact::SendFile(const QString& filePath) {
    return manager()->StartFT(filePath, GetIMC());
}

bool PublicNetworkContact::InGroup(const QString& GroupName) {
    return app()->IsUserInGroup(m_network, ID(), GroupName);
}

std::shared_ptr<IMGroups> PublicNetworkContact::ParentGroups() { return manager()->UserGroupsLocal(GetIMC()); }

void PublicNetworkContact::AddContact(const QString& GroupName) {
    requireOnline();
    app()->AddContact(iUsername, m_network, GroupName);
}

// Always refused with ErrorInvalidCall; fail never returns.
void PublicNetworkContact::CopyToGroup(const QString& /*GroupName*/) { fail(&ErrorState::ErrorInvalidCall); }

void PublicNetworkContact::RemoveFromHisContacts() { fail(&ErrorState::ErrorInvalidCall); }

void PublicNetworkContact::RemoveContact(const QString& GroupName) {
    if (GroupName == QLatin1String(kAllGroups))
        RemoveFromMyContacts();
    else
        RemoveFromGroup(GroupName);
    // Runs after either branch, with a fresh facade lookup, since the removal may have changed the
    // lists.
    manager()->RemoveIfNotInAnyGroup(GetIMC());
}

// Prefers the manager's listed facade. When the manager is gone or holds none, a new IMContact is
// built around this object, so two calls can return different facades.
std::shared_ptr<IMContact> PublicNetworkContact::GetIMC() const {
    const std::shared_ptr<IMIntegrationManager> m = iParent.lock();
    if (std::shared_ptr<IMContact> listed = m ? m->FindIMC(*this) : nullptr) return listed;
    // A contact in no list yet (an add in progress) still has a facade.
    auto facade = std::make_shared<IMContact>();
    // The const_pointer_cast is needed because shared_from_this() in a const method yields a
    // pointer to const. It also requires that a shared_ptr already owns this object.
    facade->SetInterface(std::const_pointer_cast<PublicNetworkContact>(shared_from_this()));
    return facade;
}

QString PublicNetworkContact::chat(bool video) {
    // The online and permission checks come first, so a refusal throws before any names are made
    // or any message is sent.
    requireOnline();
    const std::shared_ptr<IMApp> a = app();
    // Video is gated by VideoEnabled and voice by AVEnabled.
    if (!(video ? a->VideoEnabled() : a->AVEnabled())) fail(&ErrorState::ErrorNotAllowed);
    const QString own = ownName();
    QString mid, hid, room;
    AudioVideoStuff::NuevoVoiceChat(own, iUsername, mid, hid, room);
    // Both builders share one signature, so a single pointer serves both addresses below.
    const auto build = video ? &AudioVideoStuff::GenerarVideoChatUrl : &AudioVideoStuff::GenerarVoiceChatUrl;
    const QString mine = build(*a, mid, hid, own, iUsername, room);
    // With mid "Ann123" and hid "Bob456", the contact receives mid=Bob456&hid=Ann123 and names
    // swapped, while the returned address keeps mid=Ann123.
    SendMessage(build(*a, hid, mid, iUsername, own, room));
    return mine;
}
