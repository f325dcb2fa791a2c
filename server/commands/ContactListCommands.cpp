/*
 * Handles the contact-list commands of a logged-on user: sending the whole list, adding, removing
 * and renaming entries, granting authorization, and leaving another user's list. Each handler
 * reads records from the store, changes copies, saves them through the context, and replies or
 * notifies only after a save succeeds. Adding a private contact also sets a relation flag in the
 * other user's record, and removing the last entry for that contact resets it. A refused command
 * is only logged, and the client gets no reply.
 */
#include "server/commands/ContactListCommands.h"

#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/ContactRecord.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/codec/UserParams.h"
#include "server/accounts/Accounts.h"
#include "server/commands/Presence.h"
#include "server/commands/SessionLink.h"
#include "server/core/ServerLog.h"
#include "server/store/UserStore.h"

namespace netserver {

namespace Cmd = SessionCommands;

namespace {

constexpr qint16 kFolder = ContactListParams::kFolder;
constexpr qint16 kPrivate = ContactListParams::kPrivateContact;
constexpr qint16 kSms = ContactListParams::kSmsContact;
constexpr qint32 kRoot = ContactList::kRootFolderId;

// Returns nothing, so handlers end with "return refused(...)".
void refused(const SessionLink& session, qint16 command, const QString& why) {
    serverLog(userTag(session.userId()) + QStringLiteral(": command ") + QString::number(command) +
              QStringLiteral(" refused: ") + why);
}

}  // namespace

bool ContactListCommands::isGivenName(qint16 type) const {
    // Names the user gave to contacts of the public networks.
    return type == 50 || type == 51 || type == 52 || type == 61 || type == 71;
}

// Builds a private-contact item as the viewer sees it: the contact's name, profile and shown
// status, with the flags the viewer's own record keeps for that contact.
ContactListItem ContactListCommands::contactItem(qint32 viewer, qint32 contact, const QString& displayName) const {
    ContactListReply::Contact c;
    c.id = contact;
    c.name = m_c.nameOf(contact);
    c.profile = m_c.store.record(contact).profile;
    c.status = m_c.presence.shownStatusOf(contact);
    c.flags = m_c.store.record(viewer).contacts.flagsOf(contact);
    c.displayName = displayName;
    return {kPrivate, contact, ContactListReply::recordText(c)};
}

// Sends, in this order: the root folder, then the folders under the root, then the entries of each
// folder starting with the root, then the users who list this user but whom this user does not
// list, and last the completion command. Empty groups are skipped.
void ContactListCommands::sendList(SessionLink& session) {
    const qint32 me = session.userId();
    const ContactList list = m_c.store.record(me).contacts;
    QList<QByteArray> out = ContactListReply::packets(ContactListParams::kRootParent, {{kFolder, kRoot, QString()}});
    QList<ContactListItem> folders;
    QList<qint32> folderIds{kRoot};
    for (const ContactListObject& f : list.folders()) {
        folders.append({kFolder, f.id, f.text});
        folderIds.append(f.id);
    }
    if (!folders.isEmpty()) out += ContactListReply::packets(kRoot, folders);
    for (const qint32 folder : std::as_const(folderIds)) {
        QList<ContactListItem> items;
        for (const ContactListObject& o : list.objectsIn(folder)) {
            // Entries of other types go out as stored. A private contact whose account no longer
            // exists is left out of the reply but stays in the record.
            if (o.type != kPrivate)
                items.append({o.type, o.id, o.text});
            else if (m_c.accounts.nameOf(o.id))  // an account that is gone is left out
                items.append(contactItem(me, o.id, o.text));
        }
        if (!items.isEmpty()) out += ContactListReply::packets(folder, items);
    }
    QList<ContactListItem> watchers;
    for (const qint32 id : list.reverseOnly())
        if (m_c.accounts.nameOf(id)) watchers.append(contactItem(me, id, QString()));
    if (!watchers.isEmpty()) out += ContactListReply::packets(ContactListParams::kReverseListParent, watchers);
    for (const QByteArray& params : std::as_const(out)) m_c.send(session, Cmd::CmdContactListItems, params);
    m_c.send(session, Cmd::CmdContactListCompleted);
}

// The text length is checked before the record is read, and the parent folder must exist for every
// type.
void ContactListCommands::addObject(SessionLink& session, const QByteArray& params) {
    const AddObjectParams p = AddObjectParams::parse(params);
    if (p.text.size() > ContactList::kMaxTextChars) return refused(session, Cmd::CmdAddObject, QStringLiteral("text too long"));
    UserRecord record = m_c.store.record(session.userId());
    if (!record.contacts.hasFolder(p.parentId))
        return refused(session, Cmd::CmdAddObject, QStringLiteral("unknown folder ") + QString::number(p.parentId));
    // A folder is always announced under the root, whatever parent the request gave.
    if (p.type == kFolder) {
        if (p.text.isEmpty()) return refused(session, Cmd::CmdAddObject, QStringLiteral("a folder needs a name"));
        const std::optional<qint32> id = record.contacts.addFolder(p.text);
        if (!id) return refused(session, Cmd::CmdAddObject, QStringLiteral("the contact list is full"));
        if (!m_c.save(record, QStringLiteral("folder"))) return;
        QString name = p.text;  // the folder's own name when it existed already
        for (const ContactListObject& f : record.contacts.folders())
            if (f.id == *id) name = f.text;
        m_c.send(session, Cmd::CmdContactListItems, ContactListParams::build(kRoot, {{kFolder, *id, name}}));
        return;
    }
    // Private contacts go through addContact, which also updates the other user's side.
    if (p.type == kPrivate) return addContact(session, {p.parentId, p.type, p.id, p.text});
    if (p.type == kSms) {
        QString number, name;
        if (p.text.isEmpty()) return refused(session, Cmd::CmdAddObject, QStringLiteral("an SMS contact needs a number"));
        // The text is split into a number and a name, and a text without a number is refused.
        SmsRecord::split(p.text, number, name);
        if (number.isEmpty()) return refused(session, Cmd::CmdAddObject, QStringLiteral("an SMS contact needs a number"));
    } else if (!isGivenName(p.type)) {
        return refused(session, Cmd::CmdAddObject, QStringLiteral("unknown object type ") + QString::number(p.type));
    }
    // When add reports no change, nothing is saved, but the item is still echoed back to the
    // client.
    if (record.contacts.add({p.parentId, p.type, p.id, p.text}) && !m_c.save(record, QStringLiteral("contact")))
        return;
    m_c.send(session, Cmd::CmdContactListItems, ContactListParams::build(p.parentId, {{p.type, p.id, p.text}}));
}

// Refuses the user himself and ids with no account.
void ContactListCommands::addContact(SessionLink& session, const ContactListObject& object) {
    const qint32 me = session.userId();
    const qint32 other = object.id;
    if (other == me || !m_c.accounts.nameOf(other))
        return refused(session, Cmd::CmdAddObject, QStringLiteral("no such user to add: ") + QString::number(other));
    UserRecord record = m_c.store.record(me);
    const qint16 before = record.contacts.flagsOf(other);
    const bool listedBefore = record.contacts.contains(other);
    // A failed add is an error only for a contact not listed before; for one already listed, the
    // flags are kept and the item is sent again.
    if (!record.contacts.add(object) && !listedBefore)
        return refused(session, Cmd::CmdAddObject, QStringLiteral("the contact list is full"));
    const bool wantsAuthorization = m_c.store.record(other).profile.requireAuthorization;
    qint16 flags = before;
    // A new contact waits for a grant when the other user requires authorization; otherwise the
    // relation stands at once.
    if (!listedBefore)
        flags = wantsAuthorization ? ContactList::kAwaitingGrant : ContactList::kStanding;
    record.contacts.setFlags(other, flags);
    if (!m_c.save(record, QStringLiteral("contact"))) return;

    // The other user's side: the user now lists him.
    UserRecord theirs = m_c.store.record(other);
    // The other record changes only when it had no relation yet. For example, when A adds B and B
    // requires authorization, A's record holds B as awaiting a grant and B's record holds A as
    // awaiting B.
    if (theirs.contacts.flagsOf(me) == ContactList::kNoRelation) {
        theirs.contacts.setFlags(me, wantsAuthorization ? ContactList::kAwaitingUser : ContactList::kGranted);
        // The notice follows the save, and sendTo sends nothing when the other user is not logged
        // on.
        if (m_c.save(theirs, QStringLiteral("relation")))
            m_c.sendTo(other, Cmd::CmdContactListItems,
                       ContactListParams::build(ContactListParams::kReverseListParent, {contactItem(other, me, QString())}));
    }
    m_c.send(session, Cmd::CmdContactListItems, ContactListParams::build(object.parent, {contactItem(me, other, object.text)}));
    if (flags == ContactList::kAwaitingGrant) m_c.send(session, Cmd::CmdAskAuthorization, UserParams::userId(other));
}

// Removing a folder gives back the private contacts that left the list with it. The root folder
// cannot be removed.
void ContactListCommands::removeObject(SessionLink& session, const QByteArray& params) {
    const ObjectRefParams p = ObjectRefParams::parse(params);
    const qint32 me = session.userId();
    UserRecord record = m_c.store.record(me);
    QList<qint32> gone;
    if (p.type == kFolder) {
        if (p.id == kRoot || !record.contacts.hasFolder(p.id))
            return refused(session, Cmd::CmdRemoveObject, QStringLiteral("no folder ") + QString::number(p.id));
        gone = record.contacts.removeFolder(p.id);
    } else {
        // A missing entry is taken as already removed and is not logged.
        if (!record.contacts.remove(p.parentId, p.type, p.id)) return;  // gone already
        // A private contact counts as gone only when no other folder still lists it.
        if (p.type == kPrivate && !record.contacts.contains(p.id)) gone.append(p.id);
    }
    if (!m_c.save(record, QStringLiteral("removal"))) return;
    // Relations end only after the user's own record is saved.
    for (const qint32 id : std::as_const(gone)) relationEnded(me, id);
}

// Leaves the contact's record alone when the contact also lists the user, or when it holds no
// relation already. Otherwise it resets the flag and tells the contact, if logged on, that the
// user is gone.
void ContactListCommands::relationEnded(qint32 user, qint32 contact) {
    UserRecord theirs = m_c.store.record(contact);
    if (theirs.contacts.contains(user) || theirs.contacts.flagsOf(user) == ContactList::kNoRelation) return;
    theirs.contacts.setFlags(user, ContactList::kNoRelation);
    if (!m_c.save(theirs, QStringLiteral("relation"))) return;
    m_c.sendTo(contact, Cmd::CmdRemovedByContact,
               ObjectRefParams{ContactListParams::kReverseListParent, kPrivate, user}.build());
}

// Renaming the root folder is ignored without a log line. A folder needs a non-empty name, and an
// SMS entry needs a number in its new text.
void ContactListCommands::renameObject(SessionLink& session, const QByteArray& params) {
    const RenameObjectParams p = RenameObjectParams::parse(params);
    if (p.text.size() > ContactList::kMaxTextChars)
        return refused(session, Cmd::CmdRenameObject, QStringLiteral("text too long"));
    if (p.type == kFolder && p.id == kRoot) return;  // the root folder has no name
    UserRecord record = m_c.store.record(session.userId());
    bool renamed = false;
    if (p.type == kFolder)
        renamed = !p.text.isEmpty() && record.contacts.renameFolder(p.id, p.text);
    else if (p.type == kSms) {
        QString number, name;
        if (!p.text.isEmpty()) SmsRecord::split(p.text, number, name);
        renamed = !number.isEmpty() && record.contacts.rename(p.type, p.id, p.text);
    } else
        renamed = record.contacts.rename(p.type, p.id, p.text);
    if (!renamed) return refused(session, Cmd::CmdRenameObject, QStringLiteral("nothing to rename"));
    // A failed save is logged inside save; the client gets no reply either way.
    m_c.save(record, QStringLiteral("rename"));
}

// Continuing the addContact example, when B authorizes A, A's flag for B moves from awaiting a
// grant to standing, and B's flag for A moves from awaiting the user to granted. The first step
// must be stored before the second is tried.
void ContactListCommands::authorize(SessionLink& session, const QByteArray& params) {
    const qint32 me = session.userId();
    const qint32 requester = UserParams::parseUserId(params);
    UserRecord theirs = m_c.store.record(requester);
    if (requester == me || theirs.contacts.flagsOf(me) != ContactList::kAwaitingGrant)
        return refused(session, Cmd::CmdAuthorize, QStringLiteral("no waiting request of ") + QString::number(requester));
    theirs.contacts.setFlags(me, ContactList::kStanding);
    if (!m_c.save(theirs, QStringLiteral("authorization"))) return;
    UserRecord mine = m_c.store.record(me);
    if (mine.contacts.flagsOf(requester) == ContactList::kAwaitingUser) {
        mine.contacts.setFlags(requester, ContactList::kGranted);
        m_c.save(mine, QStringLiteral("authorization"));
    }
}

// Removes every private entry for this user from the other user's list, then tells the other user
// the old and new flags.
void ContactListCommands::leaveHisList(SessionLink& session, const QByteArray& params) {
    const qint32 me = session.userId();
    const qint32 other = UserParams::parseUserId(params);
    UserRecord theirs = m_c.store.record(other);
    if (other == me || !theirs.contacts.contains(me))
        return refused(session, Cmd::CmdRemoveFromHisContacts, QStringLiteral("not in the list of ") + QString::number(other));
    const qint16 before = theirs.contacts.flagsOf(me);
    theirs.contacts.removeEverywhere(kPrivate, me);
    if (!m_c.save(theirs, QStringLiteral("removal"))) return;
    m_c.sendTo(other, Cmd::CmdObjectFlags, ObjectFlagsParams{me, before, ContactList::kNoRelation}.build());
    UserRecord mine = m_c.store.record(me);
    // This user's own side is reset only when he does not list the other user himself and still
    // holds a relation to him.
    if (!mine.contacts.contains(other) && mine.contacts.flagsOf(other) != ContactList::kNoRelation) {
        mine.contacts.setFlags(other, ContactList::kNoRelation);
        if (m_c.save(mine, QStringLiteral("relation")))
            m_c.send(session, Cmd::CmdRemovedByContact,
                     ObjectRefParams{ContactListParams::kReverseListParent, kPrivate, other}.build());
    }
}

}  // namespace netserver
