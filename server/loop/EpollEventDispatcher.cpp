/*
 * Implements Qt's event dispatcher on one epoll descriptor, where the 64-bit tag the kernel
 * returns with each event tells a notifier's descriptor, a DescriptorHandler and the wake-up
 * eventfd apart. Each processEvents() turn delivers posted events, hands deferred notifier changes
 * to the kernel, and waits until the nearest timer deadline. It then dispatches socket events and
 * fires due timers. Timers are kept both by id in m_timers and by deadline in m_byDeadline, and
 * every change updates both. Events being delivered stay listed on m_batches, one entry per nested
 * loop, so unwatch() can cancel them.
 */
#include "server/loop/EpollEventDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace netserver {

namespace {

constexpr int kMaxEvents = 256;  // descriptors taken from the kernel a turn; more wait for the next

// Monotonic milliseconds, used only for comparison with deadlines.
qint64 nowMs() { return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() / 1000000; }

int kindOf(QSocketNotifier::Type type) {
    switch (type) {
    case QSocketNotifier::Read:
        return 0;
    case QSocketNotifier::Write:
        return 1;
    default:
        return 2;
    }
}

// What wakes a notifier of each kind, as poll() would report it.
constexpr uint32_t kWakesKind[3] = {EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP, EPOLLOUT | EPOLLERR | EPOLLHUP,
                                    EPOLLPRI};
// What is asked of epoll for each kind; EPOLLERR and EPOLLHUP are reported without being asked.
constexpr uint32_t kAsksKind[3] = {EPOLLIN | EPOLLRDHUP, EPOLLOUT, EPOLLPRI};

// What the kernel keeps with each watched descriptor: the descriptor's number for
// notifiers, the handler's address with the top bit set for handlers (no user-space
// address has it).
constexpr uint64_t kHandlerTag = uint64_t(1) << 63;
uint64_t tagOf(int fd) { return uint64_t(uint32_t(fd)); }
uint64_t tagOf(DescriptorHandler* handler) { return uint64_t(reinterpret_cast<uintptr_t>(handler)) | kHandlerTag; }

}  // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent) : QAbstractEventDispatcher(parent) {
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wake < 0) qFatal("netserver: cannot set up the event loop");
    epoll_event e{};
    e.events = EPOLLIN;
    // The wake descriptor is tagged by its number but kept out of m_watches; dispatchSockets
    // checks for it before looking up notifiers.
    e.data.u64 = tagOf(m_wake);
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &e);
}

EpollEventDispatcher::~EpollEventDispatcher() {
    ::close(m_wake);
    ::close(m_epoll);
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    if (fd < 0) return;
    // One notifier per kind: a second one of the same kind replaces the first in its slot.
    m_watches[fd].kinds[kindOf(notifier->type())] = notifier;
    updateWatch(fd);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const int fd = int(notifier->socket());
    const auto it = m_watches.find(fd);
    if (it == m_watches.end()) return;
    QSocketNotifier*& slot = it->kinds[kindOf(notifier->type())];
    // Cleared only when the slot holds this notifier, so unregistering a replaced one leaves its
    // successor watched.
    if (slot == notifier) slot = nullptr;
    updateWatch(fd);
}

namespace {
uint32_t eventsOf(QSocketNotifier* const* kinds) {  // of one Watch
    uint32_t events = 0;
    for (int k = 0; k < 3; ++k)
        if (kinds[k]) events |= kAsksKind[k];
    return events;
}
}  // namespace

void EpollEventDispatcher::updateWatch(int fd) {
    const auto it = m_watches.find(fd);
    const uint32_t events = it != m_watches.end() ? eventsOf(it->kinds) : 0;
    // With no notifier left, the descriptor leaves every list and the kernel set at once; a
    // failing EPOLL_CTL_DEL is ignored.
    if (events == 0) {
        m_alwaysReady.removeAll(fd);
        if (it != m_watches.end()) {
            if (it->pending) m_pending.removeAll(fd);
            m_watches.erase(it);
        }
        // At once: the descriptor may be closed and its number given again next.
        // It may be closed already, which took it out of the set.
        epoll_event e{};
        e.data.u64 = tagOf(fd);
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, &e);
        return;
    }
    // Only changes to a descriptor already in the set wait in m_pending, queued once; a toggle on
    // and off within one turn then ends equal to inKernel and costs no call.
    if (it->inKernel == 0) {
        applyWatch(fd, *it, events);  // new to the set: added at once
    } else if (!it->pending) {
        it->pending = true;
        m_pending.append(fd);
    }
}

void EpollEventDispatcher::applyWatch(int fd, Watch& watch, uint32_t events) {
    if (events == watch.inKernel) return;
    m_alwaysReady.removeAll(fd);
    epoll_event e{};
    e.data.u64 = tagOf(fd);
    e.events = events;
    watch.inKernel = events;
    // MOD comes first, and ADD follows when the kernel does not know the descriptor yet.
    if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &e) == 0) return;
    if (errno == ENOENT && epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e) == 0) return;
    // Resetting inKernel to 0 makes the next updateWatch try again at once; EPERM means epoll
    // refuses this kind of descriptor, which is then reported ready every turn.
    watch.inKernel = 0;
    if (errno == EPERM) m_alwaysReady.append(fd);
}

void EpollEventDispatcher::applyPendingWatches() {
    for (const int fd : std::as_const(m_pending)) {
        const auto it = m_watches.find(fd);
        if (it == m_watches.end()) continue;
        it->pending = false;
        applyWatch(fd, *it, eventsOf(it->kinds));
    }
    m_pending.clear();
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) {
    // Re-registering an id replaces the old timer; a negative interval counts as 0.
    unregisterTimer(timerId);
    Timer t;
    t.interval = qMax<qint64>(0, interval);
    t.type = timerType;
    t.object = object;
    t.deadlineMs = nowMs() + t.interval;
    m_timers.insert(timerId, t);
    m_byDeadline.emplace(t.deadlineMs, timerId);
}

bool EpollEventDispatcher::unregisterTimer(int timerId) {
    const auto it = m_timers.find(timerId);
    if (it == m_timers.end()) return false;
    // Several timers may share a deadline, so the entry is found by id among them.
    const auto [first, last] = m_byDeadline.equal_range(it->deadlineMs);
    for (auto d = first; d != last; ++d)
        if (d->second == timerId) {
            m_byDeadline.erase(d);
            break;
        }
    m_timers.erase(it);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object) {
    QList<int> ids;
    for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it)
        if (it->object == object) ids.append(it.key());
    for (const int id : std::as_const(ids)) unregisterTimer(id);
    return !ids.isEmpty();
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> out;
    for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it)
        if (it->object == object) out.append(TimerInfo(it.key(), int(it->interval), it->type));
    return out;
}

int EpollEventDispatcher::remainingTime(int timerId) {
    const auto it = m_timers.constFind(timerId);
    if (it == m_timers.cend()) return -1;
    return int(qBound(qint64(0), it->deadlineMs - nowMs(), qint64(INT_MAX)));
}

EpollEventDispatcher* EpollEventDispatcher::ofThisThread() {
    return qobject_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance());
}

bool EpollEventDispatcher::watch(int fd, DescriptorHandler* handler, bool writable) {
    epoll_event e{};
    e.data.u64 = tagOf(handler);
    // Level-triggered: data left unread brings the handler back next turn. MOD replaces whatever
    // tag and events the kernel held for fd.
    e.events = EPOLLIN | EPOLLRDHUP | (writable ? EPOLLOUT : 0u);
    if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &e) == 0) return true;
    return errno == ENOENT && epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e) == 0;
}

void EpollEventDispatcher::unwatch(int fd, DescriptorHandler* handler) {
    epoll_event e{};
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, &e);
    // The handler may be about to go: what the kernel gave for it this turn is not delivered.
    const uint64_t tag = tagOf(handler);
    // All batches are scanned, not only the innermost: a handler in a nested loop may unwatch a
    // descriptor that an outer turn has still to deliver. Zeroed entries are skipped at delivery.
    for (const Batch& batch : m_batches)
        for (int i = 0; i < batch.count; ++i)
            if (batch.events[i].data.u64 == tag) {
                batch.events[i].data.u64 = 0;
                batch.events[i].events = 0;
            }
}

void EpollEventDispatcher::wakeUp() {
    const quint64 one = 1;
    // Makes the eventfd readable so a blocked epoll_wait returns; a failed write is ignored, as it
    // fails only when the counter is already non-zero.
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

void EpollEventDispatcher::interrupt() {
    m_interrupted.store(true);
    wakeUp();
}

void EpollEventDispatcher::drainWakeUps() {
    quint64 count = 0;
    // One read resets the counter to zero, so any number of wake-ups since the last drain costs a
    // single read.
    [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
}

int EpollEventDispatcher::timeToNextTimer() const {
    for (const auto& [deadline, id] : m_byDeadline) {
        // Without the skip, an overdue timer still being delivered in an outer loop would give a
        // timeout of 0 and spin the nested loop.
        if (m_timers.value(id).active) continue;  // it cannot fire again before it returns
        return int(qBound(qint64(0), deadline - nowMs(), qint64(INT_MAX)));
    }
    return -1;
}

int EpollEventDispatcher::fireTimers() {
    const qint64 now = nowMs();
    // The due timers first: what their events start or stop takes effect next turn.
    std::vector<int> due;
    for (auto d = m_byDeadline.begin(); d != m_byDeadline.end() && d->first <= now; ++d) due.push_back(d->second);
    int fired = 0;
    for (const int id : due) {
        auto it = m_timers.find(id);
        // Skipped when an earlier handler stopped it or moved it to a later deadline, or while an
        // outer loop is still delivering it.
        if (it == m_timers.end() || it->active || it->deadlineMs > now) continue;
        // The next deadline follows on from this one, or from now when turns were missed.
        const qint64 next = it->deadlineMs + it->interval > now ? it->deadlineMs + it->interval : now + it->interval;
        const auto [first, last] = m_byDeadline.equal_range(it->deadlineMs);
        for (auto d = first; d != last; ++d)
            if (d->second == id) {
                m_byDeadline.erase(d);
                break;
            }
        it->deadlineMs = next;
        it->active = true;
        // Rescheduled before delivery, so a handler that stops or restarts the timer finds
        // m_timers and m_byDeadline in step.
        m_byDeadline.emplace(next, id);
        QObject* object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        ++fired;
        // The handler may have stopped (or restarted) it.
        it = m_timers.find(id);
        if (it != m_timers.end()) it->active = false;
    }
    return fired;
}

int EpollEventDispatcher::dispatchSockets(const epoll_event* events, int ready) {
    int activated = 0;
    for (int i = 0; i < ready; ++i) {
        const uint64_t tag = events[i].data.u64;
        const uint32_t got = events[i].events;
        if (got == 0) continue;  // dropped by unwatch
        if (tag & kHandlerTag) {
            auto* handler = reinterpret_cast<DescriptorHandler*>(uintptr_t(tag & ~kHandlerTag));
            const bool readable = got & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP);
            const bool writable = got & (EPOLLOUT | EPOLLERR | EPOLLHUP);
            handler->descriptorReady(readable, writable);
            ++activated;
            continue;
        }
        const int fd = int(tag);
        // The wake descriptor only ends the wait; draining it keeps it from waking the next turn.
        if (fd == m_wake) {
            drainWakeUps();
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (!(got & kWakesKind[k])) continue;
            // Looked up again each time: an earlier notifier may have removed this one.
            const auto it = m_watches.constFind(fd);
            if (it == m_watches.cend()) break;
            QSocketNotifier* notifier = it->kinds[k];
            if (!notifier) continue;
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent(notifier, &event);
            ++activated;
        }
    }
    return activated;
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    m_interrupted.store(false);
    emit awake();
    QCoreApplication::sendPostedEvents();
    if (m_interrupted.load()) return false;

    // A posted event wakes the loop through wakeUp(), so blocking here loses none.
    const bool mayWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && m_alwaysReady.isEmpty();
    // With no timer this is -1, which blocks until a descriptor or wakeUp() comes.
    const int timeout = mayWait ? timeToNextTimer() : 0;
    if (timeout != 0) emit aboutToBlock();
    // Applied after posted events ran, so their notifier changes reach the kernel before this
    // wait, with at most one call per descriptor.
    applyPendingWatches();
    // Local: a nested loop started by a handler below has its own.
    epoll_event events[kMaxEvents];
    int ready = epoll_wait(m_epoll, events, kMaxEvents, timeout);
    if (ready < 0) ready = 0;  // a signal: the next turn looks again
    for (const int fd : std::as_const(m_alwaysReady)) {
        // Slots the kernel left free carry the refused descriptors as readable and writable; those
        // past a full array are not reported this turn.
        if (ready == kMaxEvents) break;
        events[ready].data.u64 = tagOf(fd);
        events[ready++].events = EPOLLIN | EPOLLOUT;
    }
    emit awake();

    int handled = 0;
    if (!flags.testFlag(QEventLoop::ExcludeSocketNotifiers)) {
        // Pop takes the batch off again on every way out of this block, including an exception
        // thrown by a handler.
        m_batches.push_back(Batch{events, ready});
        struct Pop {
            std::vector<Batch>& batches;
            ~Pop() { batches.pop_back(); }
        } pop{m_batches};
        handled += dispatchSockets(events, ready);
    } else {
        // Handlers' descriptors stay ready (level-triggered) and come back next turn.
        for (int i = 0; i < ready; ++i)
            if (events[i].data.u64 == tagOf(m_wake)) drainWakeUps();
    }
    // Timers run after sockets with a fresh clock reading, so a wait that ended at a deadline
    // fires that timer this turn.
    if (!flags.testFlag(QEventLoop::X11ExcludeTimers)) handled += fireTimers();
    return handled > 0;
}

}  // namespace netserver
