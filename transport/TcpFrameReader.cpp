#include "transport/TcpFrameReader.h"

#include "transport/TcpFrame.h"

namespace Pelorin {

QList<TcpFrameReader::Frame> TcpFrameReader::feed(const QByteArray& bytes) {
    QList<Frame> frames;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (!m_inFrame) {
            const qsizetype take = qMin<qsizetype>(TcpFrame::kLengthBytes - m_header.size(), bytes.size() - at);
            m_header.append(bytes.constData() + at, take);
            at += take;
            if (m_header.size() < TcpFrame::kLengthBytes) break;
            const qint16 length = TcpFrame::lengthOf(m_header.constData());
            m_header.clear();
            if (length <= 0) {
                frames.append(Frame{length, {}});
                continue;
            }
            m_inFrame = true;
            m_length = length;
            m_payload.clear();
            m_payload.reserve(length);
            continue;
        }
        const qsizetype take = qMin<qsizetype>(m_length - m_payload.size(), bytes.size() - at);
        m_payload.append(bytes.constData() + at, take);
        at += take;
        if (m_payload.size() == m_length) {
            frames.append(Frame{m_length, m_payload});
            m_inFrame = false;
            m_length = 0;
            m_payload.clear();
        }
    }
    return frames;
}

int TcpFrameReader::wanted() const {
    if (m_inFrame) return m_length - int(m_payload.size());
    return TcpFrame::kLengthBytes - int(m_header.size());
}

void TcpFrameReader::reset() {
    m_header.clear();
    m_inFrame = false;
    m_length = 0;
    m_payload.clear();
}

}  // namespace Pelorin
