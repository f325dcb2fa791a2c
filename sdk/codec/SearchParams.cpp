/*
 * Builds and reads the search requests and their result list. Both requests go through
 * Codec::written with a 1001-byte buffer. The result list is instead grown piece by piece, so only
 * its 16-bit count bounds it. readInto gives a failure back as a returned exception, so the
 * results read before it stay with the caller.
 */
#include "SearchParams.h"

#include "platform/Error.h"
#include "platform/Util.h"
#include "WrittenBuffer.h"

#include <limits>

namespace {

// The error number thrown with "Overflow" when the result count does not fit.
constexpr int kErrOverflow = 6;

// Appends the zero byte that ends each text field.
QByteArray text(const QString& s) {
    QByteArray bytes = s.toUtf8();
    bytes.append('\0');
    return bytes;
}

}  // namespace

QByteArray SearchParams::build(const QString& searchText) {
    return Codec::written(kCapacity, [&](Nodrix::Util& u, QByteArray& out) {
        // With one text alone, the longest that fits is kMaxTextBytes UTF-8 bytes beside its zero
        // byte.
        u.PutString(out, 0, searchText);
    });
}

QString SearchParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    return u.GetString(params, 0);
}

QByteArray AdvancedSearchParams::build() const {
    return Codec::written(SearchParams::kCapacity, [&](Nodrix::Util& u, QByteArray& out) {
        u.PutString(out, 0, username);
        u.PutString(out, -1, QString());
        u.PutString(out, -1, firstName);
        u.PutString(out, -1, lastName);
        u.PutString(out, -1, email);
        u.PutString(out, -1, QString());
        // After the blank texts come the fixed fields: 0, 0, then the result limit of 200 and the
        // online-only byte.
        u.PutInt16(out, -1, 0);
        u.PutByte(out, -1, 0);
        u.PutByte(out, -1, SearchParams::kResultLimit);
        u.PutByte(out, -1, onlineOnly ? 1 : 0);
    });
}

// Every field is read to reach the last byte; the blank texts, the fixed fields and the result
// limit are dropped.
AdvancedSearchParams AdvancedSearchParams::parse(const QByteArray& params) {
    Nodrix::Util u;
    AdvancedSearchParams p;
    p.username = u.GetString(params, 0);
    u.GetString(params, -1);
    p.firstName = u.GetString(params, -1);
    p.lastName = u.GetString(params, -1);
    p.email = u.GetString(params, -1);
    u.GetString(params, -1);
    u.GetInt16(params, -1);
    u.GetByte(params, -1);
    u.GetByte(params, -1);
    p.onlineOnly = u.GetByte(params, -1) != 0;
    return p;
}

QByteArray SearchResultsParams::build(const QList<SearchResult>& results) {
    // The count is signed 16-bit, so more than 32767 results cannot be announced.
    if (results.size() > std::numeric_limits<qint16>::max())
        throw platform::Error(kErrOverflow, QStringLiteral("Overflow"), QStringLiteral("Kelmora"));
    Nodrix::Util u;
    QByteArray out(2, '\0');
    u.PutInt16(out, 0, qint16(results.size()));
    // Each result adds 4 bytes for the id, the six texts with their zero bytes, and 4 for country,
    // age and flag; e.g. one result with all texts empty gives 2 + 4 + 6 + 4 = 16 bytes.
    for (const SearchResult& r : results) {
        QByteArray fixed(4, '\0');
        u.PutInt32(fixed, 0, r.id);
        out += fixed;
        for (const QString* s : {&r.username, &r.nick, &r.firstName, &r.lastName, &r.email, &r.sex}) out += text(*s);
        QByteArray tail(4, '\0');
        u.PutInt16(tail, 0, r.country);
        u.PutByte(tail, -1, r.age);
        u.PutByte(tail, -1, r.flag);
        out += tail;
    }
    return out;
}

// Results are appended to whatever out.results already holds. A failure while reading the count
// leaves out.count as it was, and a negative count reads no results.
std::exception_ptr SearchResultsParams::readInto(const QByteArray& params, SearchResultsParams& out) {
    try {
        Nodrix::Util u;
        out.count = u.GetInt16(params, 0);
        for (int i = 0; i < out.count; ++i) {
            SearchResult r;
            r.id = u.GetInt32(params, -1);
            r.username = u.GetString(params, -1);
            r.nick = u.GetString(params, -1);
            r.firstName = u.GetString(params, -1);
            r.lastName = u.GetString(params, -1);
            r.email = u.GetString(params, -1);
            r.sex = u.GetString(params, -1);
            r.country = u.GetInt16(params, -1);
            r.age = u.GetByte(params, -1);
            r.flag = u.GetByte(params, -1);
            out.results.append(r);
        }
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}
