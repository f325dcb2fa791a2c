#pragma once
// Finding users and their information:
//   1210  search: users whose name, first or last name or e-mail holds the text;
//   1200  advanced search: users matching every field given (each held, without
//         regard to case), optionally only those online;
//         both answered with 2200, at most 200 results, as many as fit a packet;
//   1220  a user's information by id: 2220 (id 0 for no such user);
//   1224  a user's information by name, the first step of adding the user: 2220,
//         with id 0 and the name asked for when there is no such user.
#include "sdk/codec/SearchParams.h"
#include "server/commands/CommandContext.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace netserver {

class SessionLink;

class UserDirectory {
public:
    explicit UserDirectory(const CommandContext& context) : m_c(context) {}

    void search(SessionLink& session, const QByteArray& params);
    void advancedSearch(SessionLink& session, const QByteArray& params);
    void userInfo(SessionLink& session, const QByteArray& params);
    void addContact(SessionLink& session, const QByteArray& params);

private:
    void sendResults(SessionLink& session, const std::function<bool(const SearchResult&)>& matches);
    QByteArray infoOf(qint32 userId) const;

    CommandContext m_c;
};

}  // namespace netserver
