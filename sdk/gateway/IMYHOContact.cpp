/*
 * Yahoo buddy operations on PublicNetworkContact. Each outgoing call checks the session and then
 * goes through the manager's YHO gateway, which throws ObjectNotSet if none is set. The server has
 * no root group: serverGroup maps the local root to a group named after the buddy, so moves name
 * both ends by server names. First and last names are cut from realName. A move runs in move(),
 * with MoveToGroup adding its own trail to any failure.
 */
#include "IMYHOContact.h"

#include "sdk/gateway/Gatebramble.h"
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

std::shared_ptr<Gatebramble> gateway(const IMIntegrationManager& m) {
    if (!m.YHO) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return m.YHO;
}

}  // namespace

IMYHOContact::IMYHOContact(const std::shared_ptr<IMIntegrationManager>& parent)
    : PublicNetworkContact(parent, IMNetworkTypeYHO, "YHO_") {}

bool IMYHOContact::online() const { return manager()->bYHOOnline; }

QString IMYHOContact::ownName() const { return manager()->m_szYHOUserName; }

// The first blank-separated word: "Ann Lee Smith" gives "Ann", and a name with no blank is
// returned whole.
QString IMYHOContact::FirstName() const { return realName.section(QLatin1Char(' '), 0, 0); }

QString IMYHOContact::LastName() const {
    // Everything after the first blank: "Ann Lee Smith" gives "Lee Smith", while "Ann" gives an
    // empty string.
    const qsizetype blank = realName.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : realName.mid(blank + 1);
}

void IMYHOContact::SendIsTyping(bool IsTyping) {
    requireOnline();
    // Unlike MSN, each call sends one typing flag (1 or 0) and nothing repeats.
    gateway(*manager())->SendTyping(iUsername, IsTyping ? 1 : 0);
}

void IMYHOContact::SendMessage(const QString& Message) {
    requireOnline();
    const std::shared_ptr<IMIntegrationManager> m = manager();
    const std::shared_ptr<Gatebramble> yho = gateway(*m);
    QStringList pieces;
    // Pieces are at most kMaxPiece (800). Each one is sent, then logged as sent.
    Types::SplitMessage(Message, kMaxPiece, pieces);
    for (const QString& piece : pieces) {
        yho->SendMessage(iUsername, piece);
        m->SaveToLog(kLogKind, ID(), iUsername, QString::fromLatin1(kMessageSent), piece, kDirectionSent);
    }
}

void IMYHOContact::MoveToGroup(const QString& GroupName, const QString& szFromGroup) {
    // Any failure of the move passes on with this method's name added.
    try {
        move(GroupName, szFromGroup);
    }
    KELMORA_PASS_ON("IMYHOContact.IMContactInterface_MoveToGroup")
}

void IMYHOContact::move(const QString& GroupName, const QString& szFromGroup) {
    requireListed();
    const std::shared_ptr<IMIntegrationManager> m = manager();
    const std::shared_ptr<Gatebramble> yho = gateway(*m);
    const QString target = serverGroup(GroupName);
    // From a named group there is one MoveBuddy between the two server names. From kAllGroups
    // there is one per held group other than the destination. For buddy "bob" in "" and "Work"
    // moving to "Friends", that gives MoveBuddy(bob, bob, Friends) and MoveBuddy(bob, Work,
    // Friends).
    if (szFromGroup != QLatin1String(kAllGroups)) {
        yho->MoveBuddy(iUsername, serverGroup(szFromGroup), target);
    } else {
        const std::shared_ptr<IMGroups> held = ParentGroups();
        for (const std::shared_ptr<IMGroup>& group : *held)
            if (group->GroupName() != GroupName) yho->MoveBuddy(iUsername, serverGroup(group->GroupName()), target);
    }
    m->MoveContactLocal(GetIMC(), szFromGroup, GroupName);
    // Known for later removals from the group.
    if (m->YHOGroups && !m->YHOGroups->Exists(GroupName))
        if (const std::shared_ptr<IMGroup> group = app()->GetGroup(GroupName)) m->YHOGroups->Add(group, GroupName);
}

void IMYHOContact::RemoveFromGroup(const QString& GroupName) {
    requireOnline();
    const std::shared_ptr<IMContact> facade = GetIMC();
    // Raises if the contact is not in the group, before anything is removed.
    app()->VerifyInGroupOrRaiseError(facade, GroupName);
    manager()->RemoveContactFromGroup(facade, GroupName);
}

void IMYHOContact::RemoveFromMyContacts() {
    requireListed();
    const std::shared_ptr<IMIntegrationManager> m = manager();
    const std::shared_ptr<IMContact> facade = GetIMC();
    const std::shared_ptr<IMGroups> held = m->UserGroupsLocal(facade);
    for (const std::shared_ptr<IMGroup>& group : *held)
        m->RemoveContactFromGroup(facade, group->GroupName());
    if (const std::shared_ptr<IMContacts> mine = app()->MyContactsStore()) mine->Remove(self(), IMNetworkTypeYHO);
}

// Only the request is made here; the answer is not awaited.
void IMYHOContact::UpdateContactInfo() { gateway(*manager())->RequestExtraInfo(iUsername); }

// Uses reqId as last stored, which stays 0 if no add request was recorded.
void IMYHOContact::Authorize(bool bAuthorize) { gateway(*manager())->AnswerAddRequest(iUsername, reqId, bAuthorize ? 1 : 0); }
