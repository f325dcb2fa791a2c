#pragma once
// The search for users of the private network:
//   1210 (search):          [search text]
//   1200 (advanced search): [user name][""][first name][last name][e-mail][""]
//                           [0, 16-bit][0, byte][200, byte][1 = online users only, 0 = all, byte]
//   2200 (results):         [count, 16-bit] then per result
//                           [user id, 32-bit][user name][nickname][first name][last name]
//                           [e-mail][sex][country, 16-bit][age, byte][flag, byte]
// Both requests are built in buffers of 1001 bytes; texts that do not fit fail
// with the packet buffer's error.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <exception>

struct SearchParams {
    static constexpr int kCapacity = 1001;
    // The longest search text, in UTF-8 bytes, beside its zero byte.
    static constexpr int kMaxTextBytes = kCapacity - 1;
    static constexpr quint8 kResultLimit = 200;

    static QByteArray build(const QString& searchText);
    static QString parse(const QByteArray& params);
};

struct AdvancedSearchParams {
    QString username;
    QString firstName;
    QString lastName;
    QString email;
    bool onlineOnly = false;

    QByteArray build() const;
    static AdvancedSearchParams parse(const QByteArray& params);
};

struct SearchResult {
    qint32 id = 0;
    QString username;
    QString nick;
    QString firstName;
    QString lastName;
    QString email;
    QString sex;
    qint16 country = 0;
    quint8 age = 0;
    quint8 flag = 0;

    bool operator==(const SearchResult&) const = default;
};

struct SearchResultsParams {
    qint16 count = 0;  // as announced
    QList<SearchResult> results;

    static QByteArray build(const QList<SearchResult>& results);
    // The whole results read before a field went missing stay in `out`; that
    // failure is given back (null when all was read).
    static std::exception_ptr readInto(const QByteArray& params, SearchResultsParams& out);
};
