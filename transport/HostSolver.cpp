#include "transport/HostSolver.h"

#include "platform/Error.h"
#include "transport/Types2.h"

namespace Pelorin {

HostSolver::HostSolver(QObject* parent) : QObject(parent) {}

void HostSolver::Solve(const QString& host) {
    try {
        m_lIP = 0;
        m_solved = false;
        m_host = host;
        if (Types2::IsAddr(host)) {
            m_solved = true;
            m_lIP = qint32(Nodrix::Util::TextToIP(host));
            return;
        }
        if (!m_util) m_util = std::make_unique<Nodrix::Util>();
        Nodrix::Util::ResolveHostAsync(host, this);
    }
    PASS_ON_LIB("HostSolver.Solve", "Pelorin")
}

void HostSolver::HostResolved(QString Name, quint32 IP) {
    m_lIP = Name == QLatin1String("error") ? -1 : qint32(IP);
    m_solved = true;
}

}  // namespace Pelorin
