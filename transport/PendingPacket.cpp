#include "PendingPacket.h"

namespace Pelorin {

// QByteArray shares on copy and detaches on the first change, so each side keeps its own bytes.
void PendingPacket::SetData(const QByteArray& d) { m_data = d; }

void PendingPacket::GetData(QByteArray& d) const { d = m_data; }

}  // namespace Pelorin
