#pragma once
// Bounds costly work that anyone can ask for without a connection (a login datagram
// costs a key agreement): per nominal second, at most `perSource` events from one
// address and `total` events in all. Counts start again each second, so what it
// keeps is bounded by `total` addresses.
#include <QHash>
#include <QtGlobal>

namespace netserver {

class LoginRateLimit {
public:
    LoginRateLimit(int perSource, int total) : m_perSource(perSource), m_total(total) {}

    // True when one more event from source fits this second (and counts it).
    bool admit(quint32 source);

    qint64 admitted() const { return m_admitted; }
    qint64 refused() const { return m_refused; }

private:
    int m_perSource;
    int m_total;
    qint64 m_second = -1;
    int m_thisSecond = 0;
    QHash<quint32, int> m_bySource;
    qint64 m_admitted = 0;
    qint64 m_refused = 0;
};

}  // namespace netserver
