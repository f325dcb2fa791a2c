#pragma once
// A text of the server's administration (command 210) that a user gets right after
// the login data at every logon. From the command line:
//   --server-message USER:TITLE|MESSAGE                     a plain message (kind 20)
//   --server-message USER:TITLE|MESSAGE|TEXT1|URL1[|TEXT2|URL2[|TEXT3|URL3]]
//                                                           a message with buttons (kind 21)
//   --server-url USER:URL                                   an address to open (kind 22)
// USER "*" is every user.
#include "sdk/codec/ServerMessageParams.h"

#include <QString>

#include <optional>

namespace netserver {

struct LogonMessage {
    static constexpr char kEveryUser[] = "*";
    QString user;
    ServerMessageParams message;

    bool isFor(const QString& userName) const;

    // Nothing (and a message) when the text does not have the form above.
    static std::optional<LogonMessage> parseMessage(const QString& text, QString* error);
    static std::optional<LogonMessage> parseUrl(const QString& text, QString* error);
};

}  // namespace netserver
