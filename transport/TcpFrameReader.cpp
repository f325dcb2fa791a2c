/*
 * Supplies the non-template parts of the incremental frame reader: a copying feed for callers that
 * want owned frames, the length-field step, the count of bytes still needed, and the reset between
 * connections.
 */
#include "transport/TcpFrameReader.h"

namespace Pelorin {

QList<TcpFrameReader::Frame> TcpFrameReader::feed(const QByteArray& bytes) {
    QList<Frame> frames;
    feed(QByteArrayView(bytes), [&frames](const FrameView& frame) {
        // toByteArray copies the payload, because the view is valid only until the handler
        // returns.
        frames.append(Frame{frame.length, frame.payload.toByteArray()});
        return true;
    });
    return frames;
}

bool TcpFrameReader::takeLength(QByteArrayView bytes, qsizetype* at, qint16* length) {
    // The fast path applies only when no partial header is pending from an earlier feed.
    if (m_headerBytes == 0 && bytes.size() - *at >= TcpFrame::kLengthBytes) {
        *length = TcpFrame::lengthOf(bytes.data() + *at);
        *at += TcpFrame::kLengthBytes;
        return true;
    }
    while (m_headerBytes < TcpFrame::kLengthBytes && *at < bytes.size()) m_header[m_headerBytes++] = bytes[(*at)++];
    if (m_headerBytes < TcpFrame::kLengthBytes) return false;
    m_headerBytes = 0;
    *length = TcpFrame::lengthOf(m_header);
    return true;
}

int TcpFrameReader::wanted() const {
    // Inside a 10-byte frame with 4 bytes received, 6 are wanted.
    if (m_inFrame) return m_length - int(m_payload.size());
    return TcpFrame::kLengthBytes - m_headerBytes;
}

void TcpFrameReader::reset() {
    m_headerBytes = 0;
    m_inFrame = false;
    m_length = 0;
    m_payload.clear();
}

}  // namespace Pelorin
