/*
 * Keeps one session and one announced status for each logged-on user and tells that user's
 * watchers of changes. sessionStarted records a session and returns the one it replaces.
 * statusAnnounced and sessionEnded update the entry and, through show, send the contact status to
 * every logged-on watcher when the status they see changes. Watchers come from the user store.
 */
#include "server/commands/Presence.h"

#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/codec/ContactStatusParams.h"
#include "server/commands/SessionLink.h"
#include "server/store/UserStore.h"

namespace netserver {

Presence::Presence(const UserStore& store) : m_store(store) {}

SessionLink* Presence::sessionStarted(SessionLink& session) {
    // operator[] creates the entry for a first session; a second session for the same user keeps
    // the status already announced.
    Entry& entry = m_online[session.userId()];
    SessionLink* replaced = entry.session;
    entry.session = &session;
    // The watchers keep seeing the status of the replaced session until the new
    // one announces its own.
    return replaced;
}

void Presence::sessionEnded(SessionLink& session) {
    const auto it = m_online.find(session.userId());
    // A replaced session that ends later no longer matches the entry and changes nothing, so it
    // cannot take its successor offline.
    if (it == m_online.end() || it->session != &session) return;
    const qint16 before = shown(it->status);
    m_online.erase(it);
    show(session.userId(), before, kOffline);
}

void Presence::statusAnnounced(SessionLink& session, qint16 status) {
    const auto it = m_online.find(session.userId());
    if (it == m_online.end() || it->session != &session) return;
    const qint16 before = shown(it->status);
    it->status = status;
    // Watchers hear of the change only through the status as shown mapped it, not the raw value.
    show(session.userId(), before, shown(status));
}

SessionLink* Presence::sessionOf(qint32 userId) const {
    const auto it = m_online.constFind(userId);
    return it == m_online.cend() ? nullptr : it->session;
}

qint16 Presence::shownStatusOf(qint32 userId) const {
    const auto it = m_online.constFind(userId);
    return it == m_online.cend() ? kOffline : shown(it->status);
}

void Presence::show(qint32 userId, qint16 before, qint16 after) {
    // Two raw statuses that shown maps alike send nothing.
    if (before == after) return;
    const QByteArray params = ContactStatusParams::build(userId, after);
    const QList<qint32> watchers = m_store.watchersOf(userId);
    for (const qint32 watcher : watchers) {
        SessionLink* link = sessionOf(watcher);
        // Each packet is addressed to the watcher's own user id; watchers who are not logged on
        // are skipped.
        if (link) link->sendPacket(CommandPacket::build(watcher, SessionCommands::CmdContactStatus, params));
    }
}

}  // namespace netserver
