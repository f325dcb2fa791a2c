#pragma once
// Follows the byte counts of a session's file transfers and hands on each change
// with the nominal time at which it happened. The running transfer's HTTP server
// (sending side) and HTTP client (receiving side) are followed through their
// progress signals, so a change is stamped in the very handler that made it,
// before any ending timer of the transfer is started; an event filter on the
// application looks at every watched transfer before each event as well, which
// finds those two objects as soon as they exist.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class IMFileTransfer;

namespace session_ft_test {

class ProgressWatch : public QObject {
public:
    using Sink = std::function<void(const QString& id, qint64 bytes, qint64 atMs)>;

    explicit ProgressWatch(Sink sink, QObject* parent = nullptr);
    ~ProgressWatch() override;

    // Follows the transfer from now on; a transfer already followed is left as it is.
    void watch(const std::shared_ptr<IMFileTransfer>& transfer);
    // Looks at every watched transfer at once.
    void check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Watched {
        std::weak_ptr<IMFileTransfer> transfer;
        QString id;
        qint64 bytes = -1;
        QPointer<QObject> server;  // the followed HTTP server of the running transfer
        QPointer<QObject> client;  // the followed HTTP client
    };

    void follow(Watched& w, const IMFileTransfer& t);

    Sink m_sink;
    std::vector<Watched> m_watched;
    bool m_checking = false;
};

}  // namespace session_ft_test
