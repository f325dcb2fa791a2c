/*
 * Holds one user's contact objects in a flat list, each tagged with its parent folder, type and
 * id, plus a map of relation flags by user id. The root folder is implicit and never stored. add
 * accepts an object only when its folder exists, so a folder must be listed before its contents,
 * also when readFrom rebuilds a list. A private contact may lie in several folders, and its flags
 * entry goes when the last copy goes. writeTo and readFrom turn the list into a JSON record and
 * back.
 */
#include "server/store/ContactList.h"

#include "sdk/codec/ContactListParams.h"

#include <QJsonArray>

#include <limits>

namespace netserver {

namespace {

const QString kContacts = QStringLiteral("contacts");
const QString kRelations = QStringLiteral("relations");
const QString kNextFolderId = QStringLiteral("nextFolderId");
const QString kParent = QStringLiteral("parent");
const QString kType = QStringLiteral("type");
const QString kId = QStringLiteral("id");
const QString kText = QStringLiteral("text");

constexpr qint16 kFolder = ContactListParams::kFolder;
constexpr qint16 kPrivate = ContactListParams::kPrivateContact;

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

bool isInt32(const QJsonValue& v) {
    // A JSON number counts only when it is whole and within qint32: 3.0 passes, 2.5 fails the
    // equality test and 3000000000 fails the range test.
    return v.isDouble() && v.toDouble() == double(v.toInteger()) &&
           v.toInteger() >= std::numeric_limits<qint32>::min() && v.toInteger() <= std::numeric_limits<qint32>::max();
}

}  // namespace

ContactList::ContactList(std::initializer_list<qint32> userIds) {
    for (const qint32 id : userIds) append(id);
}

// add's false result is ignored, so a user already in the root folder, or a full list, is skipped
// silently.
void ContactList::append(qint32 userId) { add({kRootFolderId, kPrivate, userId, QString()}); }

QList<qint32> ContactList::ids() const {
    QList<qint32> out;
    // A contact that lies in several folders appears once, at its first position.
    for (const ContactListObject& o : m_objects)
        if (o.type == kPrivate && !out.contains(o.id)) out.append(o.id);
    return out;
}

bool ContactList::contains(qint32 userId) const {
    for (const ContactListObject& o : m_objects)
        if (o.type == kPrivate && o.id == userId) return true;
    return false;
}

bool ContactList::hasFolder(qint32 folderId) const {
    if (folderId == kRootFolderId) return true;
    for (const ContactListObject& o : m_objects)
        if (o.type == kFolder && o.id == folderId) return true;
    return false;
}

QList<ContactListObject> ContactList::folders() const {
    QList<ContactListObject> out;
    for (const ContactListObject& o : m_objects)
        if (o.type == kFolder) out.append(o);
    return out;
}

std::optional<qint32> ContactList::folderNamed(const QString& name) const {
    for (const ContactListObject& o : m_objects)
        if (o.type == kFolder && o.text.compare(name, Qt::CaseInsensitive) == 0) return o.id;
    return std::nullopt;
}

std::optional<qint32> ContactList::addFolder(const QString& name) {
    if (const std::optional<qint32> id = folderNamed(name)) return id;
    // Folder ids only grow and are never reused; stopping at the qint32 maximum keeps the
    // increment from overflowing. Because the name lookup comes first, adding "Work" after "work"
    // returns the existing id.
    if (m_objects.size() >= kMaxObjects || m_nextFolderId == std::numeric_limits<qint32>::max()) return std::nullopt;
    const qint32 id = m_nextFolderId++;
    m_objects.append({kRootFolderId, kFolder, id, name});
    return id;
}

bool ContactList::renameFolder(qint32 folderId, const QString& name) {
    const std::optional<qint32> other = folderNamed(name);
    // The folder's own name in another case passes, so "work" can become "Work".
    if (other && *other != folderId) return false;  // folder names stay unique
    return rename(kFolder, folderId, name);
}

QList<qint32> ContactList::removeFolder(qint32 folderId) {
    QList<qint32> inside;
    // Walking backwards lets removeAt run without skipping the element that moves into the freed
    // slot. Folders inside this folder are not matched by parent.
    for (qsizetype i = m_objects.size() - 1; i >= 0; --i) {
        const ContactListObject& o = m_objects.at(i);
        if ((o.type == kFolder && o.id == folderId) || (o.type != kFolder && o.parent == folderId)) {
            if (o.type == kPrivate) inside.append(o.id);
            m_objects.removeAt(i);
        }
    }
    QList<qint32> gone;
    // Contacts still in another folder keep their relation: with user 7 in folders 2 and 3,
    // removing folder 2 returns nothing for 7.
    for (const qint32 id : inside)
        if (!contains(id) && !gone.contains(id)) {
            m_flags.remove(id);
            gone.append(id);
        }
    return gone;
}

bool ContactList::add(const ContactListObject& object) {
    if (!hasFolder(object.parent) || m_objects.size() >= kMaxObjects) return false;
    for (const ContactListObject& o : m_objects)
        if (o.parent == object.parent && o.type == object.type && o.id == object.id) return false;
    m_objects.append(object);
    return true;
}

bool ContactList::remove(qint32 parent, qint16 type, qint32 id) {
    for (qsizetype i = 0; i < m_objects.size(); ++i) {
        const ContactListObject& o = m_objects.at(i);
        if (o.parent != parent || o.type != type || o.id != id) continue;
        m_objects.removeAt(i);
        // add forbids duplicates, so at most one object matches. The relation goes only when no
        // other folder still lists the contact.
        if (type == kPrivate && !contains(id)) m_flags.remove(id);
        return true;
    }
    return false;
}

void ContactList::removeEverywhere(qint16 type, qint32 id) {
    m_objects.removeIf([&](const ContactListObject& o) { return o.type == type && o.id == id; });
    if (type == kPrivate) m_flags.remove(id);
}

bool ContactList::rename(qint16 type, qint32 id, const QString& text) {
    bool found = false;
    for (ContactListObject& o : m_objects)
        if (o.type == type && o.id == id) {
            o.text = text;
            found = true;
        }
    return found;
}

QList<ContactListObject> ContactList::objectsIn(qint32 folderId) const {
    QList<ContactListObject> out;
    for (const ContactListObject& o : m_objects)
        if (o.type != kFolder && o.parent == folderId) out.append(o);
    return out;
}

qint16 ContactList::flagsOf(qint32 userId) const {
    const auto it = m_flags.constFind(userId);
    if (it != m_flags.cend()) return *it;
    // An explicit entry wins; a listed contact without one counts as kStanding, anyone else as
    // kNoRelation.
    return contains(userId) ? kStanding : kNoRelation;
}

void ContactList::setFlags(qint32 userId, qint16 flags) {
    // kNoRelation is never stored, so every entry in m_flags is a real relation, and reverseOnly
    // lists nobody without one.
    if (flags == kNoRelation)
        m_flags.remove(userId);
    else
        m_flags.insert(userId, flags);
}

QList<qint32> ContactList::reverseOnly() const {
    QList<qint32> out;
    for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it)
        if (!contains(it.key())) out.append(it.key());
    return out;
}

void ContactList::writeTo(QJsonObject& record) const {
    QJsonArray objects;
    for (const ContactListObject& o : m_objects)
        objects.append(QJsonObject{{kParent, o.parent}, {kType, o.type}, {kId, o.id}, {kText, o.text}});
    QJsonObject relations;
    // JSON object keys are strings, so user ids are written in decimal and parsed back with toInt
    // in readFrom.
    for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it) relations.insert(QString::number(it.key()), it.value());
    record.insert(kContacts, objects);
    record.insert(kRelations, relations);
    record.insert(kNextFolderId, m_nextFolderId);
}

bool ContactList::readFrom(const QJsonObject& record, ContactList* out, QString* error) {
    // Building into a local list and assigning *out only at the end leaves out untouched on any
    // failure. Absent keys are accepted and give an empty part.
    ContactList list;
    const QJsonValue contacts = record.value(kContacts);
    if (!contacts.isUndefined() && !contacts.isArray()) return fail(error, QStringLiteral("the contact list is not a list"));
    // nextFolderId is read before the objects so that each folder id can be checked against it:
    // with nextFolderId 5, ids 2 to 4 pass and 5 is rejected. This keeps addFolder from issuing an
    // id already in use.
    const QJsonValue next = record.value(kNextFolderId);
    if (!next.isUndefined()) {
        if (!isInt32(next) || next.toInteger() < kFirstFolderId)
            return fail(error, QStringLiteral("the next folder id is not a folder id"));
        list.m_nextFolderId = qint32(next.toInteger());
    }
    for (const QJsonValue& c : contacts.toArray()) {
        // Records of earlier versions list bare user ids: contacts in the root folder.
        if (c.isDouble()) {
            if (!isInt32(c) || c.toInteger() <= 0) return fail(error, QStringLiteral("a contact is not a user id"));
            // add's result is ignored here, so a repeated bare id is skipped instead of failing
            // the read.
            list.add({kRootFolderId, kPrivate, qint32(c.toInteger()), QString()});
            continue;
        }
        const QJsonObject o = c.toObject();
        const QJsonValue parent = o.value(kParent), type = o.value(kType), id = o.value(kId), text = o.value(kText);
        // c.toObject yields an empty object for a non-object, which the isObject test then
        // rejects; the type must fit in 0 to 32767.
        if (!c.isObject() || !isInt32(parent) || !isInt32(type) || type.toInteger() < 0 ||
            type.toInteger() > std::numeric_limits<qint16>::max() || !isInt32(id) || !text.isString() ||
            text.toString().size() > kMaxTextChars)
            return fail(error, QStringLiteral("a contact list object is malformed"));
        const ContactListObject object{qint32(parent.toInteger()), qint16(type.toInteger()), qint32(id.toInteger()),
                                       text.toString()};
        if (object.type == kFolder && (object.id < kFirstFolderId || object.id >= list.m_nextFolderId))
            return fail(error, QStringLiteral("a folder has an id out of range"));
        // Order matters: an object listed before its folder is rejected as lying in an unknown
        // folder.
        if (!list.add(object))
            return fail(error, QStringLiteral("a contact list object is repeated, lies in an unknown folder or is too many"));
    }
    const QJsonValue relations = record.value(kRelations);
    if (!relations.isUndefined() && !relations.isObject())
        return fail(error, QStringLiteral("the relations are not an object"));
    const QJsonObject r = relations.toObject();
    for (auto it = r.constBegin(); it != r.constEnd(); ++it) {
        bool ok = false;
        const qint32 userId = it.key().toInt(&ok);
        // A zero flag value is rejected, which matches setFlags never storing kNoRelation.
        if (!ok || userId <= 0 || !isInt32(it.value()) || it.value().toInteger() <= 0 ||
            it.value().toInteger() > std::numeric_limits<qint16>::max())
            return fail(error, QStringLiteral("a relation is malformed"));
        list.m_flags.insert(userId, qint16(it.value().toInteger()));
    }
    *out = list;
    return true;
}

}  // namespace netserver
