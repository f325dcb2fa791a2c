/*
 * Applies the server's contact-list packets to the session. Each list item is routed by type to
 * folder, private-contact or SMS-contact handling, which builds the groups, AllContacts and
 * MyContacts and raises the matching events. Every item and every later step runs in its own
 * ServerDispatcher::guard step. A contact is placed in a group by its parent folder's id, so a
 * contact whose folder has not arrived yet joins no group. ContactListComplete, which Completed
 * sets, decides whether an arrival is reported as part of the initial list or as an answer to the
 * user's own change.
 */
#include "ContactListHandler.h"

#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/session/ContactFolders.h"
#include "sdk/codec/ContactStatusParams.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/IMPrvContact.h"
#include "sdk/session/IMSMSContact.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/session/ServerDispatcher.h"

namespace {

// These are the three flag values under which a private contact belongs in MyContacts. Any other
// value keeps it in AllContacts only.
bool listedFlags(qint16 flags) {
    return flags == IMPrvContact::kFlagsGranted || flags == IMPrvContact::kFlagsAwaiting ||
           flags == IMPrvContact::kFlagsAutomatic;
}

// A null store throws object-not-set. A missing contact, or one of another type, gives null, which
// callers treat as "create" or "ignore".
template <typename T>
std::shared_ptr<T> stored(const std::shared_ptr<IMContacts>& contacts, qint32 id, IMNetworkType net) {
    if (!contacts) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return std::dynamic_pointer_cast<T>(contacts->ItemInterface(id, net));
}

}  // namespace

void ContactListHandler::Items(const QByteArray& params) {
    ContactListParams list;
    // A read failure is kept and rethrown only after the items read so far have each been applied,
    // so a cut-short packet still delivers its good items.
    const std::exception_ptr failure = ContactListParams::readInto(params, list);
    for (const ContactListItem& i : list.items)
        ServerDispatcher::guard(ServerDispatcher::kStepListItem, [&] { item(list.parentId, i); });
    if (failure) ServerDispatcher::guard(ServerDispatcher::kStepListRead, [&] { std::rethrow_exception(failure); });
}

void ContactListHandler::item(qint32 parentId, const ContactListItem& item) {
    // Any item with the root parent sets the root folder id to its own id, whatever the item's
    // type.
    if (parentId == ContactListParams::kRootParent) m_app.Folders().setRootId(item.id);
    switch (item.type) {
    case ContactListParams::kFolder:
        folder(parentId, item);
        return;
    case ContactListParams::kPrivateContact:
        privateContact(parentId, item);
        return;
    case ContactListParams::kSmsContact:
        smsContact(parentId, item);
        return;
    default:
        // Names given to public-network contacts; any other type is ignored there.
        m_app.StoredDisplayNameReceived(item.type, item.id, item.text);
        return;
    }
}

void ContactListHandler::folder(qint32 parentId, const ContactListItem& item) {
    ContactFolders& folders = m_app.Folders();
    // The lookup is by name, so a folder whose name already keys a group, such as one made by
    // AddGroup with id 0, reuses that group instead of making a second one.
    std::shared_ptr<IMGroup> group = folders.GetGroup(item.text);
    const bool isNew = !group;
    if (isNew) {
        if (parentId == ContactListParams::kRootParent) {
            // The root folder's group is the one with the empty name, here and on the server.
            group = folders.NewGroup(QString(), item.id);
            if (!item.text.isEmpty()) m_app.RenameObject(ContactListParams::kFolder, item.id, QString());
        } else {
            group = folders.NewGroup(item.text, item.id);
        }
    }
    // A group still at id 0 was made locally. It takes the server's id here, and
    // FlushPendingContacts runs only at this point, when the group first has an id.
    if (group->ID() == 0) {
        m_app.RaiseDebugMsg(QStringLiteral("Updated id of ") + group->GroupName() + QStringLiteral(" to ") +
                            QString::number(item.id));
        group->setID(item.id);
        group->FlushPendingContacts();
    }
    // Entered by id whether or not it is new, so contacts that follow can find it as their parent.
    folders.PutById(group);
    // GroupReceived is raised only for a group that is new while the initial list is still
    // arriving.
    if (!m_app.ContactListComplete() && isNew) m_app.RaiseGroupReceived(group->GroupName());
}

void ContactListHandler::privateContact(qint32 parentId, const ContactListItem& item) {
    const std::shared_ptr<IMContacts> all = m_app.AllContactsStore();
    const std::shared_ptr<IMContacts> mine = m_app.MyContactsStore();
    std::shared_ptr<IMPrvContact> contact = stored<IMPrvContact>(all, item.id, IMNetworkTypePrivate);
    // The lambda asks the store afresh on each call because the Add calls below change the answer.
    // It dereferences contact, so it is called only after contact is set.
    const auto inMine = [&] { return mine && mine->Item2(contact->Username(), IMNetworkTypePrivate); };
    if (!contact) {
        contact = std::make_shared<IMPrvContact>();
        contact->InitContact(item.id, item.text);
        contact->setParent(m_app.weak_from_this().lock());
        all->Add(contact, IMNetworkTypePrivate);
        // Only a positive parent is recorded as the contact's folder.
        if (parentId > 0) contact->setParentFolder(parentId);
        if (listedFlags(contact->Flags()) && !inMine()) {
            mine->Add(contact, IMNetworkTypePrivate);
            m_app.RaiseContactReceivedToMyContacts(contact->GetIMC());
        }
    } else if (!inMine()) {
        contact->InitContact(item.id, item.text);
        if (listedFlags(contact->Flags()) && !inMine()) {
            mine->Add(contact, IMNetworkTypePrivate);
            if (m_app.ContactListComplete())
                m_app.RaiseAddOk(contact->GetIMC());
            else
                m_app.RaiseContactReceivedToMyContacts(contact->GetIMC());
        }
        // The folder is recorded only when the contact has ended up in MyContacts, whatever the
        // parent value.
        if (inMine()) contact->setParentFolder(parentId);
    }
    // A reverse-list item only marks that the contact lists the user and never places him in a
    // group. SessionActive is set in Completed, so during the initial list only the mark is
    // stored, without an event.
    if (parentId == ContactListParams::kReverseListParent) {
        contact->setInHisContacts(true);
        if (m_app.SessionActive()) m_app.RaiseContactReceivedToHisContacts(contact->GetIMC());
        return;
    }
    // A refused contact stays in AllContacts and, when listed, in MyContacts, but joins no folder
    // group.
    if (contact->Flags() == IMPrvContact::kFlagsRefused) return;
    // A parent id with no group by that id leaves the contact outside every group.
    const std::shared_ptr<IMGroup> group = m_app.Folders().GroupById(parentId);
    if (group && !group->IsMember(contact->ID(), IMNetworkTypePrivate)) {
        group->AddMember(contact->GetIMC());
        if (!m_app.ContactListComplete()) m_app.RaiseContactReceivedToGroup(contact->GetIMC(), group->GroupName());
    }
}

void ContactListHandler::smsContact(qint32 parentId, const ContactListItem& item) {
    const std::shared_ptr<IMContacts> all = m_app.AllContactsStore();
    const std::shared_ptr<IMContacts> mine = m_app.MyContactsStore();
    std::shared_ptr<IMSMSContact> contact = stored<IMSMSContact>(all, item.id, IMNetworkTypeSMS);
    const auto inMine = [&] { return mine && mine->Item2(contact->Username(), IMNetworkTypeSMS); };
    if (!contact) {
        contact = std::make_shared<IMSMSContact>();
        // SMS contacts carry no relation flags, so each new or newly listed one goes into
        // MyContacts without a flag check.
        contact->InitContact(item.text);
        contact->setParent(m_app.weak_from_this().lock());
        all->Add(contact, IMNetworkTypeSMS);
        if (parentId > 0) contact->setParentFolder(parentId);
        if (!inMine()) {
            mine->Add(contact, IMNetworkTypeSMS);
            m_app.RaiseContactReceivedToMyContacts(contact->GetIMC());
        }
    } else if (!inMine()) {
        contact->InitContact(item.text);
        mine->Add(contact, IMNetworkTypeSMS);
        if (m_app.ContactListComplete())
            m_app.RaiseAddOk(contact->GetIMC());
        else
            m_app.RaiseContactReceivedToMyContacts(contact->GetIMC());
        contact->setParentFolder(parentId);
    }
    // Reverse-list SMS items stop here without touching any group.
    if (parentId == ContactListParams::kReverseListParent) return;
    const std::shared_ptr<IMGroup> group = m_app.Folders().GroupById(parentId);
    if (group && !group->IsMember(contact->ID(), IMNetworkTypeSMS)) {
        group->AddMember(contact->GetIMC());
        if (!m_app.ContactListComplete()) m_app.RaiseContactReceivedToGroup(contact->GetIMC(), group->GroupName());
    }
}

void ContactListHandler::Status(const QByteArray& params) {
    ServerDispatcher::guard(ServerDispatcher::kStepContactStatus, [&] {
        // Status is dropped until the list is complete, and it applies only to private contacts
        // found in MyContacts.
        if (!m_app.ContactListComplete()) return;
        const ContactStatusParams p = ContactStatusParams::parse(params);
        const std::shared_ptr<IMPrvContact> contact =
            stored<IMPrvContact>(m_app.MyContactsStore(), p.contactId, IMNetworkTypePrivate);
        if (!contact) return;
        contact->setStatus(p.status);
        m_app.RaiseStatusChanged(contact->GetIMC());
    });
}

void ContactListHandler::Completed() {
    ServerDispatcher::guard(ServerDispatcher::kStepListCompleted, [&] {
        // Both session flags are set before the completion event, so its handlers see a complete,
        // active session. The acknowledgement to the server runs as a separate guard step.
        m_app.setContactListComplete(true);
        m_app.setSessionActive(true);
        m_app.RaiseContactListCompleted();
    });
    ServerDispatcher::guard(ServerDispatcher::kStepListReceived,
                            [&] { m_app.SendCommand(SessionCommands::CmdContactListReceived, QByteArray()); });
}

void ContactListHandler::RemovedByContact(const QByteArray& params) {
    ObjectRefParams p;
    std::shared_ptr<IMPrvContact> contact;
    ServerDispatcher::guard(ServerDispatcher::kStepRemovedByContact, [&] {
        p = ObjectRefParams::parse(params);
        // Only private contacts are handled. An id unknown to AllContacts throws inside this step
        // and leaves contact null, so the second step is skipped.
        if (p.type != ContactListParams::kPrivateContact) return;
        contact = stored<IMPrvContact>(m_app.AllContactsStore(), p.id, IMNetworkTypePrivate);
        if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
        // For a contact in MyContacts, a removal from a folder above 0 is only reported through
        // RaiseError.
        if (m_app.IsUserInMyContacts(contact->Username(), IMNetworkTypePrivate) && p.parentId > 0)
            m_app.RaiseError(QStringLiteral("Command 2225 not implemented for folders > 0"));
    });
    if (!contact) return;
    ServerDispatcher::guard(ServerDispatcher::kStepRemovedFromHisList, [&] {
        // The mark is cleared and the event emitted only when the contact is marked as listing the
        // user and the removal is from the reverse-list parent.
        if (!contact->iReverseList || p.parentId != ContactListParams::kReverseListParent) return;
        contact->setInHisContacts(false);
        emit m_app.ContactRemovedFromHisContacts(contact->GetIMC());
    });
}

void ContactListHandler::Flags(const QByteArray& params) {
    ServerDispatcher::guard(ServerDispatcher::kStepFlags, [&] {
        const ObjectFlagsParams p = ObjectFlagsParams::parse(params);
        const std::shared_ptr<IMPrvContact> contact =
            std::dynamic_pointer_cast<IMPrvContact>(m_app.cAllContacts(p.contactId, IMNetworkTypePrivate));
        if (!contact) return;
        const qint16 current = contact->Flags();
        m_app.RaiseDebugMsg(QStringLiteral("Flag Changed for ") + contact->Username() + QStringLiteral(": ") +
                            QString::number(current) + QLatin1Char('(') + QString::number(p.expected) +
                            QLatin1Char(')') + QStringLiteral(" > ") + QString::number(p.newFlags));
        // With kAnyFlags the change applies whatever the current flags are. Otherwise it applies
        // only while the flags still equal the expected value. For example, current
        // kFlagsAwaiting, expected kFlagsAwaiting and new kFlagsGranted is applied, while a
        // different expected value is ignored. A change to the value already held is also ignored.
        const qint16 expected = p.expected == ObjectFlagsParams::kAnyFlags ? current : p.expected;
        if (expected != current || current == p.newFlags) return;
        contact->setFlags(p.newFlags);
        const std::shared_ptr<IMContacts> mine = m_app.MyContactsStore();
        if (!mine) throw Globals::RuntimeError(Globals::kObjectNotSet);
        const std::shared_ptr<IMContact> facade = contact->GetIMC();
        // Becoming granted adds the contact to MyContacts unless it is already there.
        if (p.newFlags == IMPrvContact::kFlagsGranted && !mine->Item2(contact->Username(), IMNetworkTypePrivate)) {
            mine->Add(contact, IMNetworkTypePrivate);
            m_app.RaiseContactReceivedToMyContacts(facade);
        }
        // Leaving granted takes the contact out of every local group and out of MyContacts. The
        // removal event is skipped for forced deletes and moves, and bMoved is reset so that it
        // covers only this one change.
        if (current == IMPrvContact::kFlagsGranted) {
            const std::shared_ptr<IMGroups> groups = m_app.UserGroupsLocal(facade);
            for (const std::shared_ptr<IMGroup>& group : *groups) group->RemoveMember(facade);
            mine->Remove(contact, IMNetworkTypePrivate);
            if (!contact->bForcedDelete && !contact->bMoved) m_app.RaiseContactRemovedFromMyContacts(facade);
            contact->bMoved = false;
        }
    });
}
