/*
 * Orders the writes of one connection. send either gathers frames into a group or passes them to
 * enqueue. enqueue writes at once when nothing is queued, waited for or to be shaped; otherwise it
 * queues items, cutting frames into three when a split gap is set. pump writes queued items in
 * order, stopping at a delayed item until its timer fires. m_queuedBytes plus the socket's buffer
 * is checked against kMaxPendingBytes after each hand-over, and once over, everything later is
 * thrown away.
 */
#include "server/gateway/FrameOutput.h"

#include "server/core/NominalDelay.h"
#include "server/gateway/StreamSocket.h"

namespace netserver {

namespace {
constexpr int kSplitPieces = 3;
}  // namespace

FrameOutput::FrameOutput(StreamSocket* socket, int splitGapMs, int coalesceFrames, QObject* parent)
    : QObject(parent), m_socket(socket), m_splitGapMs(splitGapMs), m_coalesceFrames(coalesceFrames) {}

qint64 FrameOutput::pendingBytes() const {
    return m_queuedBytes + m_socket->bytesToWrite();
}

void FrameOutput::checkPending() {
    if (m_overflowed || pendingBytes() <= kMaxPendingBytes) return;
    m_overflowed = true;
    emit overflowed();
}

void FrameOutput::send(const QByteArray& bytes, int delayMs) {
    if (m_overflowed) return;
    if (m_coalesceFrames > 1) {
        m_group.append(bytes);
        m_queuedBytes += bytes.size();
        m_groupDelayMs = qMax(m_groupDelayMs, delayMs);
        // With coalesceFrames 3, for example, the third frame flushes the group, and the hold
        // timer started by the first then finds the generation changed. The group waits for the
        // longest delay among its frames.
        if (++m_groupCount >= m_coalesceFrames) {
            flushGroup();
        } else if (m_groupCount == 1) {
            const int generation = m_groupGeneration;
            runAfter(this, kCoalesceHoldMs, [this, generation] {
                if (generation == m_groupGeneration) flushGroup();
            });
        }
        checkPending();
        return;
    }
    enqueue(bytes, delayMs, true);
}

void FrameOutput::sendRaw(const QByteArray& bytes, int delayMs) {
    if (m_overflowed) return;
    // A waiting group is flushed first so the raw bytes cannot overtake it.
    if (m_groupCount > 0) flushGroup();
    enqueue(bytes, delayMs, false);
}

void FrameOutput::flushGroup() {
    // The generation moves on even for an empty group so a stale hold timer stays idle.
    ++m_groupGeneration;
    if (m_groupCount == 0) return;
    const QByteArray group = m_group;
    const int delay = m_groupDelayMs;
    m_group.clear();
    m_groupCount = 0;
    m_groupDelayMs = 0;
    // The group's bytes are subtracted here because enqueue counts them again if it queues them.
    m_queuedBytes -= group.size();
    enqueue(group, delay, true);
}

void FrameOutput::enqueue(const QByteArray& bytes, int delayMs, bool shape) {
    // A direct write needs an empty queue and no timer running, or it would overtake bytes already
    // waiting.
    if (delayMs <= 0 && m_queue.isEmpty() && !m_waiting && (!shape || m_splitGapMs <= 0)) {
        // Nothing to wait for or to shape: straight to the socket.
        m_socket->write(bytes);
        checkPending();
        return;
    }
    m_queuedBytes += bytes.size();
    if (!shape || m_splitGapMs <= 0 || bytes.size() < kSplitPieces) {
        m_queue.append(Item{bytes, delayMs});
    } else {
        // The first piece ends inside the length field, the others cut the rest in two.
        const int first = 1;
        // For an 11-byte frame: the first piece is byte 0, second is 6, so bytes 1 to 5 follow one
        // gap later and bytes 6 to 10 another gap after that. Frames under three bytes are not
        // cut.
        const int second = first + int(bytes.size() - first) / 2;
        m_queue.append(Item{bytes.left(first), delayMs});
        m_queue.append(Item{bytes.mid(first, second - first), m_splitGapMs});
        m_queue.append(Item{bytes.mid(second), m_splitGapMs});
    }
    pump();
    checkPending();
}

void FrameOutput::pump() {
    while (!m_waiting && !m_queue.isEmpty()) {
        Item& head = m_queue.first();
        // A delay counts from when its item reaches the head; clearing it in the timer lets the
        // next pass write it. m_waiting keeps to one timer at a time.
        if (head.delayMs > 0) {
            m_waiting = true;
            runAfter(this, head.delayMs, [this] {
                m_waiting = false;
                if (!m_queue.isEmpty()) m_queue.first().delayMs = 0;
                pump();
            });
            return;
        }
        // The bytes are copied because head refers into the list that removeFirst changes.
        const QByteArray bytes = head.bytes;
        m_queue.removeFirst();
        m_queuedBytes -= bytes.size();
        m_socket->write(bytes);
    }
}

}  // namespace netserver
