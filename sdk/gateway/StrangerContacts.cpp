/*
 * Keeps, per network, an oldest-first list of lower-cased names of contacts made for strangers.
 * heard moves or appends a name to the end and then trims from the front while the list exceeds
 * the cap. During trimming, a name that has since been listed is dropped from tracking without
 * being removed from AllContacts.
 */
#include "StrangerContacts.h"

#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/session/IMApp.h"

void StrangerContacts::heard(IMApp& app, IMNetworkType network, const QString& username, bool made) {
    const QString key = username.toLower();
    QStringList& strangers = m_byNetwork[network];
    // An already tracked name is moved to the end. An untracked one is only added when it was just
    // made.
    if (strangers.removeAll(key) == 0 && !made) return;  // a contact of the user's list
    strangers.append(key);
    const std::shared_ptr<IMContacts> all = app.AllContactsStore();
    // Each pass takes one name off the front, so the loop always ends. With no AllContacts store,
    // nothing is trimmed and the list may stay over the cap.
    while (strangers.size() > kMaxPerNetwork && all) {
        const QString oldest = strangers.takeFirst();
        if (listed(app, network, oldest)) continue;
        if (const std::shared_ptr<IMContactInterface> contact = all->ItemInterface(oldest, network))
            all->Remove(contact, network);
    }
}

// A name counts as listed if it is in MyContacts or if its AllContacts facade's id is a member of
// any group.
bool StrangerContacts::listed(IMApp& app, IMNetworkType network, const QString& username) {
    const std::shared_ptr<IMContacts> mine = app.MyContactsStore();
    if (mine && mine->Item2(username, network)) return true;
    const std::shared_ptr<IMContacts> all = app.AllContactsStore();
    const std::shared_ptr<IMContact> facade = all ? all->Item2(username, network) : nullptr;
    const std::shared_ptr<IMGroups> groups = app.AllGroups();
    if (!facade || !groups) return false;
    for (const std::shared_ptr<IMGroup>& group : *groups)
        if (group->IsMember(facade->ID(), network)) return true;
    return false;
}
