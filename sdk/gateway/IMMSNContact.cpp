/*
 * MSN contact operations built on PublicNetworkContact. Each outgoing call first checks the
 * session (online, visible or listed) and then goes through the manager's MSN gateway, which fails
 * with ObjectNotSet if none is set. Two timers carry the typing protocol: ImTyping repeats an
 * empty message while the user types, and heIsTyping clears a contact's notice when no new one
 * arrives. Group moves turn local groups into MSN group numbers. A target group that has no number
 * yet holds the contact as pending. Once the network requests are made, the local model is updated
 * through the manager.
 */
#include "IMMSNContact.h"

#include "sdk/gateway/Gatemorrow.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/model/SplitMessage.h"
#include "sdk/session/IMApp.h"

namespace {

constexpr char kMessageSent[] = "Message Sent";
constexpr quint8 kDirectionSent = 1;

// Every network call in this file gets the gateway here, so a missing gateway stops the call
// before anything is sent or logged.
std::shared_ptr<Gatemorrow> gateway(const IMIntegrationManager& m) {
    if (!m.MSN) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return m.MSN;
}

}  // namespace

IMMSNContact::IMMSNContact(const std::shared_ptr<IMIntegrationManager>& parent)
    : PublicNetworkContact(parent, IMNetworkTypeMSN, "MSN_") {
    // Each timer is its own connection context, and both are members, so the connections end when
    // the contact is destroyed.
    QObject::connect(&ImTyping, &Tickwell::TickTimer::Timer, &ImTyping, [this](int ms) { ImTyping_Timer(ms); });
    QObject::connect(&heIsTyping, &Tickwell::TickTimer::Timer, &heIsTyping, [this](int ms) { heIsTyping_Timer(ms); });
}

// The repeat of the own typing message is switched off before the members are torn down.
IMMSNContact::~IMMSNContact() { ImTyping.setEnabled(false); }

bool IMMSNContact::online() const { return manager()->bMSNOnline; }

QString IMMSNContact::ownName() const { return manager()->m_szMSNUserName; }

void IMMSNContact::requireVisible() const {
    requireOnline();
    // Online is checked first, so an offline session reports NotConnected even when the stored
    // status is invisible.
    if (manager()->GetStatus(IMNetworkTypeMSN) == IMUserStatusInvisible) fail(&ErrorState::ErrorInvalidCall);
}

void IMMSNContact::SendIsTyping(bool IsTyping) {
    requireVisible();
    // Stopping only ends the local repeat; no message tells the network that typing stopped.
    if (!IsTyping) {
        ImTyping.setEnabled(false);
        return;
    }
    // One empty message goes out at once; the timer then repeats it every kOwnTypingMs (5000 ms)
    // until stopped.
    gateway(*manager())->SendMessage(iUsername, QString());
    ImTyping.setInterval(kOwnTypingMs);
    ImTyping.setEnabled(true);
}

void IMMSNContact::ImTyping_Timer(int /*Milliseconds*/) {
    try {
        // The tick runs with no caller, so it takes the manager by lock and checks online state
        // and gateway itself. Any failure is reported rather than thrown.
        const std::shared_ptr<IMIntegrationManager> m = iParent.lock();
        if (m && m->bMSNOnline && m->MSN) m->MSN->SendMessage(iUsername, QString());
    } catch (...) {
        KELMORA_REPORT("IMMSNContact.ImTyping_Timer");
    }
}

void IMMSNContact::SendMessage(const QString& Message) {
    requireVisible();
    // Sending a real message ends the typing repeat.
    ImTyping.setEnabled(false);
    const std::shared_ptr<IMIntegrationManager> m = manager();
    const std::shared_ptr<Gatemorrow> msn = gateway(*m);
    QStringList pieces;
    // Each piece is sent and then logged on its own, so the log holds one sent entry per piece.
    Types::SplitMessage(Message, kMaxPiece, pieces);
    for (const QString& piece : pieces) {
        msn->SendMessage(iUsername, piece);
        m->SaveToLog(kLogKind, ID(), iUsername, QString::fromLatin1(kMessageSent), piece, kDirectionSent);
    }
}

void IMMSNContact::RestartHeIsTyping() {
    // Disabling before enabling restarts the countdown, so the 8 s run from the latest notice and
    // not from the first.
    heIsTyping.setEnabled(false);
    heIsTyping.setInterval(kHisTypingMs);
    heIsTyping.setEnabled(true);
}

void IMMSNContact::heIsTyping_Timer(int /*Milliseconds*/) {
    // Switched off first, so each notice ends at most once.
    heIsTyping.setEnabled(false);
    try {
        // A session that has ended has no typing state left to clear.
        const std::shared_ptr<IMIntegrationManager> m = iParent.lock();
        if (m && m->MyApp()) m->ReceivedTyping(*this, false);
    } catch (...) {
        KELMORA_REPORT("IMMSNContact.heIsTyping_Timer");
    }
}

void IMMSNContact::MoveToGroup(const QString& GroupName, const QString& szFromGroup) {
    requireListed();
    const std::shared_ptr<IMIntegrationManager> m = manager();
    const std::shared_ptr<Gatemorrow> msn = gateway(*m);
    const std::shared_ptr<IMApp> a = app();
    // From kAllGroups the contact leaves every held group except the destination, the root (empty
    // name) and groups without an MSN number. From a named group it leaves only that one, and only
    // if the group is numbered.
    if (szFromGroup == QLatin1String(kAllGroups)) {
        // The destination and the root group stay untouched on MSN.
        const std::shared_ptr<IMGroups> held = ParentGroups();
        for (const std::shared_ptr<IMGroup>& group : *held)
            if (group->GroupName() != GroupName && !group->GroupName().isEmpty() &&
                group->MSNGroupIndex() != IMGroup::kNoMSNGroup)
                msn->RemoveUserFromGroup(iUsername, group->MSNGroupIndex());
    } else if (const std::shared_ptr<IMGroup> source = a->GetGroup(szFromGroup);
               source && source->MSNGroupIndex() != IMGroup::kNoMSNGroup) {
        msn->RemoveUserFromGroup(iUsername, source->MSNGroupIndex());
    }
    std::shared_ptr<IMGroup> target = a->GetGroup(GroupName);
    // The lookup uses the name as given, while a group that is missing is created under the
    // lower-cased name.
    if (!target) target = a->AddGroup(GroupName.toLower());
    // A named group without a number first has to be created on MSN. Until then the contact is put
    // on the forward list and parked on the group. The root, or a numbered group, gets a direct
    // add, with 0 for the root when it has no number.
    if (!target->GroupName().isEmpty() && target->MSNGroupIndex() == IMGroup::kNoMSNGroup) {
        // The contact waits for the group's number, which MSN_MSNAddGroup brings.
        msn->AddToForwardList(iUsername);
        msn->AddGroup(target->GroupName());
        target->AddPendingContact(GetIMC());
    } else {
        msn->AddUserToGroup(iUsername, target->MSNGroupIndex() == IMGroup::kNoMSNGroup ? 0 : target->MSNGroupIndex());
    }
    // The local model moves in every branch, before MSN has confirmed anything.
    m->MoveContactLocal(GetIMC(), szFromGroup, GroupName);
}

void IMMSNContact::RemoveFromGroup(const QString& GroupName) {
    requireOnline();
    manager()->RemoveContactFromGroup(GetIMC(), GroupName);
}

void IMMSNContact::RemoveFromMyContacts() {
    requireListed();
    const std::shared_ptr<IMIntegrationManager> m = manager();
    const std::shared_ptr<IMContact> facade = GetIMC();
    // The groups come from the local model. The contact is removed from each one, then from the
    // own-contacts store if one exists.
    const std::shared_ptr<IMGroups> held = m->UserGroupsLocal(facade);
    for (const std::shared_ptr<IMGroup>& group : *held)
        m->RemoveContactFromGroup(facade, group->GroupName());
    if (const std::shared_ptr<IMContacts> mine = app()->MyContactsStore()) mine->Remove(self(), IMNetworkTypeMSN);
}

void IMMSNContact::UpdateContactInfo() { app()->RaiseContactInformationUpdated(GetIMC()); }

// The flag goes to the gateway as 1 or 0.
void IMMSNContact::Authorize(bool bAuthorize) { gateway(*manager())->AllowUser(iUsername, bAuthorize ? 1 : 0); }
