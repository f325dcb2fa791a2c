#pragma once
// Who is logged on, with which status, and the status notices (command 2021) to
// the users who list them. A user has one current session: a new logon replaces
// the one before. Watchers see an invisible user as offline, and hear of a
// change only when what they see changes.
#include <QHash>
#include <QtGlobal>

namespace netserver {

class SessionLink;
class UserStore;

class Presence {
public:
    static constexpr qint16 kOffline = 0;
    static constexpr qint16 kInvisible = 13;

    explicit Presence(const UserStore& store);

    // The session becomes its user's current one, offline until it announces a
    // status. Gives the session it replaces, if any (still registered nowhere).
    SessionLink* sessionStarted(SessionLink& session);
    // Forgets the session when it is its user's current one; the watchers then see
    // the user offline.
    void sessionEnded(SessionLink& session);
    // A status announced by the session (command 1021); ignored unless it is its
    // user's current session.
    void statusAnnounced(SessionLink& session, qint16 status);

    SessionLink* sessionOf(qint32 userId) const;
    // The status as watchers see it: offline for users not logged on.
    qint16 shownStatusOf(qint32 userId) const;

    static qint16 shown(qint16 status) { return status == kInvisible ? kOffline : status; }

private:
    struct Entry {
        SessionLink* session = nullptr;
        qint16 status = kOffline;
    };
    void show(qint32 userId, qint16 before, qint16 after);

    const UserStore& m_store;
    QHash<qint32, Entry> m_online;
};

}  // namespace netserver
