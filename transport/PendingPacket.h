#pragma once
// A packet a data manager has sent and may have to send again.
#include <QByteArray>
#include <QtGlobal>

namespace Pelorin {

class PendingPacket {
public:
    qint16 SeqNum = 0;     // datagram sequence number (UDP)
    qint16 SentCount = 0;  // times sent, 1 after the first send (UDP)
    qint32 Expires = 0;    // tick at which it is due again

    // Keeps a copy of d; later changes to either side do not reach the other.
    void SetData(const QByteArray& d);
    // Hands a copy of the stored data back in d.
    void GetData(QByteArray& d) const;

private:
    QByteArray m_data;
};

}  // namespace Pelorin
