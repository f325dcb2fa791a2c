#pragma once
// The contact list commands of a logged-on user:
//   1020  the whole list: the root folder (2020 with parent 0), the folders, the
//         objects of each folder, the users who list the user without being listed
//         (parent -10), then 2023;
//   1201  adds a folder, a contact or a given name, answered with its 2020 item
//         (a folder name already used gives that folder); adding a user who wants
//         to authorize his watchers leaves the relation waiting (flags 12) and
//         asks the client to request the authorization (2201);
//   1202  removes an object; a folder goes with what lies in it;
//   1203  renames an object (the root folder keeps its empty name);
//   1205  the user authorizes another: that user's waiting relation stands (11);
//   1226  the user leaves another user's list: that user hears of it with 2226,
//         and the user with 2225.
// The other user's side of a relation is kept in that user's own record.
#include "server/commands/CommandContext.h"
#include "server/commands/ContactListReply.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace netserver {

class SessionLink;

class ContactListCommands {
public:
    explicit ContactListCommands(const CommandContext& context) : m_c(context) {}

    void sendList(SessionLink& session);
    void addObject(SessionLink& session, const QByteArray& params);
    void removeObject(SessionLink& session, const QByteArray& params);
    void renameObject(SessionLink& session, const QByteArray& params);
    void authorize(SessionLink& session, const QByteArray& params);
    void leaveHisList(SessionLink& session, const QByteArray& params);

    // The 2020 item of a private-network contact as `viewer` sees it.
    ContactListItem contactItem(qint32 viewer, qint32 contact, const QString& displayName) const;

private:
    bool isGivenName(qint16 type) const;
    void addContact(SessionLink& session, const ContactListObject& object);
    // The user no longer lists `contact`: the contact's side of the relation ends
    // unless the contact lists the user.
    void relationEnded(qint32 user, qint32 contact);

    CommandContext m_c;
};

}  // namespace netserver
