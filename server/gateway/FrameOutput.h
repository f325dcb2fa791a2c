#pragma once
// The writing side of one gateway connection. Bytes leave in the order they were
// handed over; a delayed item holds back everything after it. Two fault switches
// shape the segments: frames cut into pieces a gap apart, or frames gathered and
// written several in one segment. What waits to be written, here and in the socket,
// is bounded: past kMaxPendingBytes the peer is taken for one that does not read.
#include <QByteArray>
#include <QList>
#include <QObject>

namespace netserver {

class StreamSocket;

class FrameOutput : public QObject {
    Q_OBJECT
public:
    // A partial group of gathered frames goes out after this long.
    static constexpr int kCoalesceHoldMs = 200;
    // Bytes waiting (in this queue and the socket's buffer, past what the system takes)
    // before `overflowed`: 32 of the largest frames, far more than a reading client lets pile up.
    static constexpr qint64 kMaxPendingBytes = 1 << 20;

    // The socket outlives this output.
    FrameOutput(StreamSocket* socket, int splitGapMs, int coalesceFrames, QObject* parent = nullptr);

    // One frame, or raw bytes, to go out after the items before it and at least
    // delayMs (nominal) from now.
    void send(const QByteArray& bytes, int delayMs = 0);
    // Bytes that bypass splitting and gathering (still in order).
    void sendRaw(const QByteArray& bytes, int delayMs = 0);

    // Items not yet written (for tests and for a connection about to close).
    int queued() const { return int(m_queue.size()) + (m_groupCount > 0 ? 1 : 0); }
    // Bytes not yet taken by the system: this queue's and the socket's.
    qint64 pendingBytes() const;

signals:
    // More than kMaxPendingBytes wait; later bytes are thrown away. Emitted once.
    void overflowed();

private:
    struct Item {
        QByteArray bytes;
        int delayMs = 0;
    };
    void enqueue(const QByteArray& bytes, int delayMs, bool shape);
    void flushGroup();
    void pump();
    void checkPending();

    // What a frame sent straight on reads first, together.
    StreamSocket* m_socket;
    bool m_overflowed = false;
    bool m_waiting = false;
    int m_splitGapMs;
    int m_coalesceFrames;
    qint64 m_queuedBytes = 0;  // in m_queue and m_group
    QList<Item> m_queue;
    QByteArray m_group;
    int m_groupCount = 0;
    int m_groupDelayMs = 0;
    int m_groupGeneration = 0;
};

}  // namespace netserver
