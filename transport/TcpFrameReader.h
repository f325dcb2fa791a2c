#pragma once
// Incremental reader of length-prefixed TCP frames, without sockets: feed it bytes
// as they arrive, get back every frame they complete. Frames may be split over any
// number of feeds and several may come in one feed.
//   Client: TCPPacketMan reads gateway frames ([L][payload]) through it, one step a
//   tick (wanted() tells how many bytes finish the current step).
//   Server: reads client frames through it; payload[0] is then the command byte. It
//   takes each frame as a view where it lies (see feed with a handler): a frame that
//   came whole in one read is never copied.
// A length of 0 or less carries no payload: it is handed out as a frame of its own
// (the keep-alive 255 255 reads as length -1) and reading goes on with the next bytes.
#include "transport/TcpFrame.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

namespace Pelorin {

class TcpFrameReader {
public:
    struct Frame {
        qint16 length = 0;   // as read; 0 or less for a frame without payload
        QByteArray payload;  // length bytes when length > 0
    };
    // The same, valid during the handler's call only.
    struct FrameView {
        qint16 length = 0;
        QByteArrayView payload;
    };

    QList<Frame> feed(const QByteArray& bytes);
    // Calls onFrame(const FrameView&) for each frame the bytes complete, in order: a
    // frame lying whole in bytes is a view into them, one split over feeds is gathered
    // here first. When onFrame returns false reading stops (the rest is not taken).
    template <typename OnFrame>
    void feed(QByteArrayView bytes, OnFrame&& onFrame);

    // Bytes that complete the current step: the rest of the length field between
    // frames, the rest of the payload inside one.
    int wanted() const;
    // A positive length has been read and its payload is not complete yet.
    bool inFrame() const { return m_inFrame; }
    int length() const { return m_inFrame ? m_length : 0; }
    int received() const { return int(m_payload.size()); }
    // Forgets a partly read frame (a new connection starts afresh).
    void reset();

private:
    // Takes the length field (whole from bytes when it lies there); false when it is not complete yet.
    bool takeLength(QByteArrayView bytes, qsizetype* at, qint16* length);

    char m_header[TcpFrame::kLengthBytes] = {};
    int m_headerBytes = 0;
    bool m_inFrame = false;
    qint16 m_length = 0;
    QByteArray m_payload;
};

template <typename OnFrame>
void TcpFrameReader::feed(QByteArrayView bytes, OnFrame&& onFrame) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (!m_inFrame) {
            qint16 length = 0;
            if (!takeLength(bytes, &at, &length)) return;
            if (length <= 0) {
                if (!onFrame(FrameView{length, {}})) return;
                continue;
            }
            if (bytes.size() - at >= length) {  // the whole frame is here
                const QByteArrayView payload = bytes.sliced(at, length);
                at += length;
                if (!onFrame(FrameView{length, payload})) return;
                continue;
            }
            m_inFrame = true;
            m_length = length;
            m_payload.clear();
            m_payload.reserve(length);
            continue;
        }
        const qsizetype take = qMin<qsizetype>(m_length - m_payload.size(), bytes.size() - at);
        m_payload.append(bytes.data() + at, take);
        at += take;
        if (m_payload.size() < m_length) return;
        const FrameView frame{m_length, m_payload};
        m_inFrame = false;
        m_length = 0;
        const bool goOn = onFrame(frame);
        m_payload.clear();
        if (!goOn) return;
    }
}

}  // namespace Pelorin
