#pragma once
// The writing side of one gateway connection. Bytes leave in the order they were
// handed over; a delayed item holds back everything after it. Two fault switches
// shape the segments: frames cut into pieces a gap apart, or frames gathered and
// written several in one segment.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpSocket;

namespace netserver {

class FrameOutput : public QObject {
    Q_OBJECT
public:
    // A partial group of gathered frames goes out after this long.
    static constexpr int kCoalesceHoldMs = 200;

    FrameOutput(QTcpSocket* socket, int splitGapMs, int coalesceFrames, QObject* parent = nullptr);

    // One frame, or raw bytes, to go out after the items before it and at least
    // delayMs (nominal) from now.
    void send(const QByteArray& bytes, int delayMs = 0);
    // Bytes that bypass splitting and gathering (still in order).
    void sendRaw(const QByteArray& bytes, int delayMs = 0);

    // Items not yet written (for tests and for a connection about to close).
    int queued() const { return int(m_queue.size()) + (m_groupCount > 0 ? 1 : 0); }

private:
    struct Item {
        QByteArray bytes;
        int delayMs = 0;
    };
    void enqueue(const QByteArray& bytes, int delayMs, bool shape);
    void flushGroup();
    void pump();

    QPointer<QTcpSocket> m_socket;
    int m_splitGapMs;
    int m_coalesceFrames;
    QList<Item> m_queue;
    bool m_waiting = false;
    QByteArray m_group;
    int m_groupCount = 0;
    int m_groupDelayMs = 0;
    int m_groupGeneration = 0;
};

}  // namespace netserver
