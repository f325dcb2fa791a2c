#pragma once
// Switches that make the HTTP gateway misbehave on purpose, for the tests of the
// clients. Each one is written KIND[:COMMAND[:COUNT[:SKIP]]]:
//   KIND     status=NNN (that HTTP status), html (an HTML page), garbage (a body that
//            is not Base64), nosession (the session is forgotten: reply code 999)
//   COMMAND  the request command it applies to, or * (the default) for every one
//   COUNT    how many such requests it spoils (default: all of them)
//   SKIP     how many such requests pass untouched first (default 0)
#include <QList>
#include <QString>

#include <optional>

namespace netserver {

struct HttpFault {
    enum class Kind { Status, Html, NotBase64, NoSession };
    Kind kind = Kind::Status;
    int status = 0;
    int command = -1;  // -1: every command
    int count = -1;    // -1: no limit
    int skip = 0;
    // Run-time counts.
    int seen = 0;
    int applied = 0;

    static std::optional<HttpFault> parse(const QString& text, QString* error);
    // True (and counted) when this request is one the fault spoils.
    bool takes(int requestCommand);
};

}  // namespace netserver
