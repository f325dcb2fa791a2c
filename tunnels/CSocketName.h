#pragma once
// One end of a connection: a port in network byte order and an IPv4 address in
// socket-address byte order (first octet in the lowest byte).
#include <QtGlobal>

namespace Brumel {

struct CSocketName {
    quint16 Port = 0;
    quint32 Ip = 0;
};

}  // namespace Brumel
