/*
 * Answers the search and user-information commands from the account list and each user's stored
 * profile. Both searches build one SearchResult per account and share sendResults, differing only
 * in the match test they pass. The two information commands share infoOf, which yields an empty
 * answer for an unknown id.
 */
#include "server/commands/UserDirectory.h"

#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/SearchParams.h"
#include "sdk/codec/UserParams.h"
#include "server/accounts/Accounts.h"
#include "server/commands/LoginDataBuilder.h"
#include "server/commands/Presence.h"
#include "server/commands/SessionLink.h"
#include "server/store/UserStore.h"

namespace netserver {

namespace Cmd = SessionCommands;

namespace {

// An empty wanted text matches any field; otherwise it must appear in the field, with case
// ignored.
bool holds(const QString& field, const QString& wanted) {
    return wanted.isEmpty() || field.contains(wanted, Qt::CaseInsensitive);
}

}  // namespace

void UserDirectory::search(SessionLink& session, const QByteArray& params) {
    const QString text = SearchParams::parse(params).trimmed();
    // After trimming, an empty text matches nobody, since holds would otherwise accept every user.
    sendResults(session, [&](const SearchResult& r) {
        return !text.isEmpty() && (holds(r.username, text) || holds(r.firstName, text) ||
                                   holds(r.lastName, text) || holds(r.email, text));
    });
}

void UserDirectory::advancedSearch(SessionLink& session, const QByteArray& params) {
    const AdvancedSearchParams p = AdvancedSearchParams::parse(params);
    sendResults(session, [&](const SearchResult& r) {
        // Empty fields impose nothing, so an all-empty request without onlineOnly lists everyone
        // up to the limits. Online means the shown status, so invisible users are left out.
        return holds(r.username, p.username) && holds(r.firstName, p.firstName) && holds(r.lastName, p.lastName) &&
               holds(r.email, p.email) && (!p.onlineOnly || m_c.presence.shownStatusOf(r.id) != Presence::kOffline);
    });
}

void UserDirectory::sendResults(SessionLink& session, const std::function<bool(const SearchResult&)>& matches) {
    QList<SearchResult> results;
    // Results follow the order of accounts.users(), and the profile is read only to fill the
    // fields the match tests.
    for (const auto& [id, name] : m_c.accounts.users()) {
        const UserProfile profile = m_c.store.record(id).profile;
        SearchResult r;
        r.id = id;
        r.username = name;
        r.nick = name;
        r.firstName = profile.firstName;
        r.lastName = profile.lastName;
        r.email = profile.email;
        if (!matches(r)) continue;
        results.append(r);
        // The whole answer is re-encoded after each match to measure it; the result that makes it
        // too large is removed and the search stops there.
        if (!LoginDataBuilder::fitsOnePacket(int(SearchResultsParams::build(results).size()))) {
            results.removeLast();
            break;
        }
        if (results.size() >= SearchParams::kResultLimit) break;
    }
    m_c.send(session, Cmd::CmdSearchResults, SearchResultsParams::build(results));
}

QByteArray UserDirectory::infoOf(qint32 userId) const {
    UserInfoParams info;
    const std::optional<QString> name = m_c.accounts.nameOf(userId);
    // An unknown id gets a default-built UserInfoParams, which the client reads as no such user.
    if (!name) return info.build();
    const UserProfile profile = m_c.store.record(userId).profile;
    info.id = userId;
    info.username = *name;
    info.displayName = *name;
    info.firstName = profile.firstName;
    info.lastName = profile.lastName;
    info.email = profile.email;
    return info.build();
}

void UserDirectory::userInfo(SessionLink& session, const QByteArray& params) {
    m_c.send(session, Cmd::CmdUserInfo, infoOf(UserParams::parseUserId(params)));
}

void UserDirectory::addContact(SessionLink& session, const QByteArray& params) {
    const QString name = UserParams::parseAddContact(params);
    const std::optional<qint32> id = m_c.accounts.userId(name);
    // A known name is answered exactly as a 1220 request for its id.
    if (id) return m_c.send(session, Cmd::CmdUserInfo, infoOf(*id));
    // The client matches the answer to its request by the name.
    UserInfoParams unknown;
    unknown.username = name;
    m_c.send(session, Cmd::CmdUserInfo, unknown.build());
}

}  // namespace netserver
