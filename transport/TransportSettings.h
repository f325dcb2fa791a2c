#pragma once
// The values every VoSecurity of the process shares and the managers read
// directly: server names and ports, proxy settings, the three backup lookups, the
// language and volume serial of the login packet.
#include "platform/Util.h"
#include "platform/Wirelet.h"
#include "transport/HostSolver.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace Pelorin {

struct TransportSettings {
    QString TCPSERVER;
    QString TCPBACKUPSERVER;
    qint32 TCPPORT = 0;  // the low 16 bits are the gateway port
    QString HTTPSERVER;
    QString HTTPBACKUPSERVER;
    QString PROXYSERVER;
    QString PROXYLOGON;
    QString PROXYPWD;
    QString PROXYPORT;  // decimal digits, no blanks

    // Created at every VoSecurity construction, released at its end.
    QPointer<HostSolver> BackupDomainSolver;
    QPointer<HostSolver> HttpBackupSolver;
    QPointer<HostSolver> TcpBackupSolver;
    std::unique_ptr<Nodrix::Util> SharedUtil;  // created on first use

    qint32 LanguageValue = 1;
    QString VolumeSerialText;
    qint32 ConstantOne = 1;
    Wirelet::WSAData startup;

    static TransportSettings& instance();

    Nodrix::Util& sharedUtil();
    // The gateway port: the low 16 bits of TCPPORT.
    int tcpPort() const { return TCPPORT & 0xFFFF; }
    // A solver that is absent counts as a lookup that has not ended.
    static bool solved(const QPointer<HostSolver>& solver) { return solver && solver->isSolved(); }
    static void release(QPointer<HostSolver>& solver);
};

}  // namespace Pelorin
