#pragma once
// The login half of a transport as the facade sees it: it carries the pre-login
// exchange (HTTP, TCP), the login packet and the login reply. Each transport
// overrides the operations the facade calls on it; the others do nothing.
#include <QByteArray>
#include <QObject>
#include <QString>

namespace Pelorin {

class LoginManager : public QObject {
    Q_OBJECT

public:
    explicit LoginManager(QObject* parent = nullptr) : QObject(parent) {}

    virtual void setLTimeOut(int /*value*/) {}
    virtual void setRetryEvery(int /*value*/) {}
    virtual void InitServer() {}
    // The data port learnt in the pre-login exchange.
    virtual int Port() const { return 0; }
    virtual bool SendLogin(const QByteArray& data, quint32 LoginIP, const QString& BackupDomain) = 0;
    virtual qint32 IdSesion() const { return 0; }
    virtual QString CURRENTHTTP() const { return {}; }
    virtual qint32 LastError() const { return 0; }

    // Stops the manager for good: timers stopped, events disconnected, sockets
    // closed as their ownership says; the object itself goes at the next return to
    // the event loop, so releasing it from inside its own event is safe.
    void release();
    bool released() const { return m_released; }

signals:
    void LoginFailed();
    void LoginReply(QByteArray data);
    void PreLoginReply();
    void DebugString(QString dbgstr);

protected:
    // Stops timers and closes sockets; called once by release().
    virtual void shutdownManager() {}

private:
    bool m_released = false;
};

}  // namespace Pelorin
