#pragma once
// Address text, socket addresses and zero-wait readiness probes over Wirelet.
#include "CSocketName.h"

#include "platform/Wirelet.h"

#include <QString>

namespace Brumel::APIs {

// Dotted text of an address in socket-address order.
QString inet_ntoa(quint32 addr);
// The zero-terminated 8-bit text at a pointer ("" for a null pointer).
QString LoadStringFromPtr(const char* pointer);
// Family 2, the name's address and port.
void SetSockAddr(const CSocketName& name, Wirelet::sockaddr_in& address);

// True when the condition holds now (select with a zero time-out).
bool SelectRead(Wirelet::SOCKET handle);
bool SelectWrite(Wirelet::SOCKET handle);
bool SelectExcept(Wirelet::SOCKET handle);

// True for a loopback address or one of this machine's own IPv4 addresses.
bool IsLocalMachineAddress(quint32 addr);

}  // namespace Brumel::APIs
