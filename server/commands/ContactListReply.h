#pragma once
// The answer to a request for the contact list (1020): the root folder, then the
// users this user lists, each as a private-network contact whose relation stands
// (flags 11) with the status its watchers see, in as many 2020 packets as they
// need, then the end of the list (2023, no parameters).
#include "sdk/codec/ContactListParams.h"
#include "server/store/UserRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace netserver {

class ContactListReply {
public:
    static constexpr qint32 kRootFolderId = ContactList::kRootFolderId;
    static constexpr qint16 kListedFlags = 11;

    struct Contact {
        qint32 id = 0;
        QString name;
        UserProfile profile;
        qint16 status = 0;
        qint16 flags = kListedFlags;
        QString displayName = QString();  // the name the user gave the contact; empty: the user name
    };

    // Items of one parent folder in as many 2020 packets as they need (one, when there are none).
    static QList<QByteArray> packets(qint32 parentId, const QList<ContactListItem>& items);

    // The parameters of each 2020 packet, in order.
    static QList<QByteArray> itemPackets(const QList<Contact>& contacts);
    // The contact's text in its list item.
    static QString recordText(const Contact& contact);
};

}  // namespace netserver
