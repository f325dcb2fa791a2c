#include "server/gateway/LoginRateLimit.h"

#include "platform/Clock.h"

namespace netserver {

namespace {
constexpr qint64 kSecondMs = 1000;
}  // namespace

bool LoginRateLimit::admit(quint32 source) {
    const qint64 second = platform::Clock::elapsedMs() / kSecondMs;
    if (second != m_second) {
        m_second = second;
        m_thisSecond = 0;
        m_bySource.clear();
    }
    // The total is checked first: a refused event leaves no entry behind.
    if (m_thisSecond >= m_total) {
        ++m_refused;
        return false;
    }
    int& fromSource = m_bySource[source];
    if (fromSource >= m_perSource) {
        ++m_refused;
        return false;
    }
    ++fromSource;
    ++m_thisSecond;
    ++m_admitted;
    return true;
}

}  // namespace netserver
