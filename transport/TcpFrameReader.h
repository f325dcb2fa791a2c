#pragma once
// Incremental reader of length-prefixed TCP frames, without sockets: feed it bytes
// as they arrive, get back every frame they complete. Frames may be split over any
// number of feeds and several may come in one feed.
//   Client: TCPPacketMan reads gateway frames ([L][payload]) through it, one step a
//   tick (wanted() tells how many bytes finish the current step).
//   Server: reads client frames through it; payload[0] is then the command byte.
// A length of 0 or less carries no payload: it is handed out as a frame of its own
// (the keep-alive 255 255 reads as length -1) and reading goes on with the next bytes.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace Pelorin {

class TcpFrameReader {
public:
    struct Frame {
        qint16 length = 0;   // as read; 0 or less for a frame without payload
        QByteArray payload;  // length bytes when length > 0
    };

    QList<Frame> feed(const QByteArray& bytes);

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
    QByteArray m_header;
    bool m_inFrame = false;
    qint16 m_length = 0;
    QByteArray m_payload;
};

}  // namespace Pelorin
