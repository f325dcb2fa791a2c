#pragma once
// One host name lookup whose result the login managers read later: lIP is 0 while
// the lookup runs, the address when it ended well and -1 when it failed.
#include "platform/Util.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Pelorin {

class HostSolver : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 lIP READ lIP)

public:
    explicit HostSolver(QObject* parent = nullptr);

    qint32 lIP() const { return m_lIP; }
    // Starts over: a dotted address is solved at once, a name is looked up.
    void Solve(const QString& host);
    bool isSolved() const { return m_solved; }

    // End of the lookup; Name "error" when it failed.
    Q_INVOKABLE void HostResolved(QString Name, quint32 IP);

private:
    qint32 m_lIP = 0;
    QString m_host;
    bool m_solved = false;
    std::unique_ptr<Nodrix::Util> m_util;
};

}  // namespace Pelorin
