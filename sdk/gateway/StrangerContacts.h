#pragma once
// The contacts the gateway manager made for senders the user has not listed (a
// message, a subscription or an authorization request from a stranger). Each
// network keeps at most kMaxPerNetwork of them in AllContacts: past that, the
// one heard from longest ago leaves AllContacts. A contact the user has listed
// since (MyContacts or a group) is never removed; it no longer counts here.
#include "sdk/model/IMTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

class IMApp;

class StrangerContacts {
public:
    static constexpr qsizetype kMaxPerNetwork = 256;

    // A stranger's contact was just added to AllContacts (`made`), or a contact
    // was heard from again (counted again as the newest when it is a stranger).
    void heard(IMApp& app, IMNetworkType network, const QString& username, bool made);
    // The network's contacts left AllContacts.
    void forget(IMNetworkType network) { m_byNetwork.remove(network); }
    qsizetype count(IMNetworkType network) const { return m_byNetwork.value(network).size(); }

private:
    static bool listed(IMApp& app, IMNetworkType network, const QString& username);

    QHash<int, QStringList> m_byNetwork;  // lower-cased user names, the longest unheard first
};
