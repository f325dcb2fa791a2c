#pragma once
// One user's contact list as the server keeps it: folders under the root folder,
// and in the folders the user's objects (private-network contacts, SMS contacts,
// names given to public-network contacts), plus the relation flags the user has
// with each private-network user (also with users who list the user without
// being listed). A private-network contact stays listed while it lies in at least
// one folder.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <optional>

namespace netserver {

struct ContactListObject {
    qint32 parent = 0;  // folder id
    qint16 type = 0;
    qint32 id = 0;
    QString text;  // folder name, display name, SMS record or given name

    bool operator==(const ContactListObject&) const = default;
};

class ContactList {
public:
    static constexpr qint32 kRootFolderId = 1;
    static constexpr qint32 kFirstFolderId = 2;
    static constexpr int kMaxObjects = 1000;
    static constexpr int kMaxTextChars = 500;

    // Relation flags of a private-network contact.
    static constexpr qint16 kNoRelation = 0;
    static constexpr qint16 kStanding = 11;       // listed, the relation stands
    static constexpr qint16 kAwaitingGrant = 12;  // listed, waiting for the contact's authorization
    static constexpr qint16 kGranted = 21;        // lists the user, authorized by the user
    static constexpr qint16 kAwaitingUser = 22;   // lists the user, waiting for the user's authorization

    ContactList() = default;
    // Private-network contacts in the root folder, their relations standing.
    ContactList(std::initializer_list<qint32> userIds);

    void append(qint32 userId);
    QList<qint32> ids() const;  // listed private-network contacts, in the order they were listed
    bool contains(qint32 userId) const;
    bool isEmpty() const { return m_objects.isEmpty(); }
    int size() const { return int(m_objects.size()); }

    bool hasFolder(qint32 folderId) const;
    QList<ContactListObject> folders() const;
    std::optional<qint32> folderNamed(const QString& name) const;  // without regard to case
    // The id of the folder of that name, made when there is none; nothing when the list is full.
    std::optional<qint32> addFolder(const QString& name);
    bool renameFolder(qint32 folderId, const QString& name);
    // Removes the folder and what lies in it; gives the private contacts no longer listed.
    QList<qint32> removeFolder(qint32 folderId);

    // False when the object is there already, its folder is unknown or the list is full.
    bool add(const ContactListObject& object);
    // True when it was there. A private contact that lies in no folder afterwards loses its relation.
    bool remove(qint32 parent, qint16 type, qint32 id);
    // Removes every object of that type and id (and, for a private contact, the relation).
    void removeEverywhere(qint16 type, qint32 id);
    // Sets the text of every object of that type and id; false when there is none.
    bool rename(qint16 type, qint32 id, const QString& text);
    // Every object of a folder except folders, in order.
    QList<ContactListObject> objectsIn(qint32 folderId) const;

    // The relation with a private-network user; kStanding for a listed contact without its own entry.
    qint16 flagsOf(qint32 userId) const;
    void setFlags(qint32 userId, qint16 flags);
    // Users with a relation who are not listed (they list the user).
    QList<qint32> reverseOnly() const;

    void writeTo(QJsonObject& record) const;
    // Reads the keys of a user record; false and a message when they are malformed.
    static bool readFrom(const QJsonObject& record, ContactList* out, QString* error);

    bool operator==(const ContactList&) const = default;

private:
    QList<ContactListObject> m_objects;
    QMap<qint32, qint16> m_flags;
    qint32 m_nextFolderId = kFirstFolderId;
};

}  // namespace netserver
