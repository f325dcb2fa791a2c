#pragma once
// Follows the byte counts of a session's file transfers and hands on each change
// with a nominal time no later than the change. The running transfer's HTTP server
// (sending side) and HTTP client (receiving side) are followed through their
// progress signals, and an event filter on the application looks at every watched
// transfer before each event as well, which finds those two objects as soon as they
// exist. A look may come after the transfer has started an ending timer on the same
// signal (its slots run first) and after a pause of the machine, so a change is
// stamped with the reading of the look before, the last one that still found the
// old count: the start of a span that is never too late.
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
        qint64 lookedAt = 0;  // the reading of the last look at the transfer
        QPointer<QObject> server;  // the followed HTTP server of the running transfer
        QPointer<QObject> client;  // the followed HTTP client
    };

    void follow(Watched& w, const IMFileTransfer& t);

    Sink m_sink;
    std::vector<Watched> m_watched;
    bool m_checking = false;
};

}  // namespace session_ft_test
