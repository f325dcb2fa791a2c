/*
 * Parses a --http-fault option of the form KIND[:COMMAND[:COUNT[:SKIP]]] into an HttpFault,
 * reporting a failure in *error when given. takes then decides, request by request, whether the
 * fault applies.
 */
#include "server/gateway/HttpFaults.h"

#include <QStringList>

namespace netserver {

namespace {
constexpr int kLowestStatus = 100;
constexpr int kHighestStatus = 599;
}  // namespace

std::optional<HttpFault> HttpFault::parse(const QString& text, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("--http-fault ") + text + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    const QStringList parts = text.split(QLatin1Char(':'));
    // Fewer than four parts are allowed; the missing fields keep their defaults.
    if (parts.size() > 4) return fail(QStringLiteral("expected KIND[:COMMAND[:COUNT[:SKIP]]]"));
    HttpFault f;
    const QString kind = parts.at(0);
    if (kind.startsWith(QLatin1String("status="))) {
        bool ok = false;
        f.kind = Kind::Status;
        // mid(7) skips the seven characters of "status=".
        f.status = kind.mid(7).toInt(&ok);
        if (!ok || f.status < kLowestStatus || f.status > kHighestStatus)
            return fail(QStringLiteral("the status is a number from 100 to 599"));
    } else if (kind == QLatin1String("html")) {
        f.kind = Kind::Html;
    } else if (kind == QLatin1String("garbage")) {
        f.kind = Kind::NotBase64;
    } else if (kind == QLatin1String("nosession")) {
        f.kind = Kind::NoSession;
    } else {
        return fail(QStringLiteral("unknown kind ") + kind);
    }
    const auto number = [&](int at, int* out) {
        // A missing field or "*" leaves the value as it was; a negative number is refused.
        if (parts.size() <= at || parts.at(at) == QLatin1String("*")) return true;
        bool ok = false;
        *out = parts.at(at).toInt(&ok);
        return ok && *out >= 0;
    };
    if (!number(1, &f.command) || !number(2, &f.count) || !number(3, &f.skip))
        return fail(QStringLiteral("COMMAND, COUNT and SKIP are whole numbers (or *)"));
    return f;
}

bool HttpFault::takes(int requestCommand) {
    // A negative command matches any request; seen counts only matching requests. For example,
    // with skip 1 and count 2, matching requests 2 and 3 take the fault and requests 1 and 4 do
    // not; a negative count never runs out.
    if (command >= 0 && command != requestCommand) return false;
    if (++seen <= skip) return false;
    if (count >= 0 && applied >= count) return false;
    ++applied;
    return true;
}

}  // namespace netserver
