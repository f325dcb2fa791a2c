#pragma once
// The server's event loop: sockets waited on with epoll, so that one wake-up costs
// the same with 5 connections as with 5,000 (a poll()-based loop hands the kernel
// every descriptor on every turn). Timers are kept in a list ordered by deadline.
// A change to what a watched descriptor waits for reaches the kernel just before
// the next wait: a socket write switches its write notifier on and, once the bytes
// are out, off again within one turn, which then costs no system call at all.
// Installed on the main thread before the application object is made; one thread,
// no locks (wakeUp may come from any thread: it only writes to an eventfd).
// Besides socket notifiers it watches descriptors for handlers of its own: the
// kernel hands such a handler back with the event, so a ready connection costs one
// call and no lookup, object or signal on the way (see DescriptorHandler).
#include <QAbstractEventDispatcher>
#include <QHash>
#include <QList>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class QSocketNotifier;
struct epoll_event;

namespace netserver {

// Called by the loop when a descriptor it watches for this handler is ready.
class DescriptorHandler {
public:
    virtual void descriptorReady(bool readable, bool writable) = 0;

protected:
    ~DescriptorHandler() = default;
};

class EpollEventDispatcher : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

    // The dispatcher of the calling thread when it is one of these, else null.
    static EpollEventDispatcher* ofThisThread();
    // Watches fd for the handler (readable always, writable when asked), or changes
    // whether writable is waited for. False when the descriptor cannot be watched.
    bool watch(int fd, DescriptorHandler* handler, bool writable);
    // Ends the watch before the descriptor is closed; an event of this turn that has
    // not been delivered yet is dropped.
    void unwatch(int fd, DescriptorHandler* handler);

private:
    // The notifiers of one descriptor, by kind (read, write, exception).
    struct Watch {
        QSocketNotifier* kinds[3] = {nullptr, nullptr, nullptr};
        uint32_t inKernel = 0;  // the events epoll has for it (0: not in the set)
        bool pending = false;   // in m_pending
    };
    struct Timer {
        qint64 interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;
        qint64 deadlineMs = 0;
        bool active = false;  // its event is being delivered: no second one meanwhile
    };

    void updateWatch(int fd);
    // Gives the kernel what the descriptor's notifiers wait for now.
    void applyWatch(int fd, Watch& watch, uint32_t events);
    // The changes of this turn, before the wait.
    void applyPendingWatches();
    // Milliseconds to the first deadline, 0 when one is due, -1 without timers.
    int timeToNextTimer() const;
    // Delivers the timers that are due; gives how many.
    int fireTimers();
    int dispatchSockets(const epoll_event* events, int ready);
    void drainWakeUps();

    // The events of a turn being delivered (one per nested loop).
    struct Batch {
        epoll_event* events;
        int count;
    };

    int m_epoll = -1;
    std::vector<Batch> m_batches;
    int m_wake = -1;
    std::atomic<bool> m_interrupted{false};
    QHash<int, Watch> m_watches;
    QList<int> m_pending;  // watched descriptors whose events changed since the last wait
    QList<int> m_alwaysReady;  // descriptors epoll cannot watch (files): ready every turn, as poll() says
    QHash<int, Timer> m_timers;
    std::multimap<qint64, int> m_byDeadline;  // deadline -> timer id
};

}  // namespace netserver
