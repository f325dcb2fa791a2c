/*
 * Converts between the tunnel library's address forms and Wirelet's socket calls. It turns
 * socket-order addresses into dotted text, fills a sockaddr_in from a CSocketName, and checks
 * readiness without waiting. The three Select functions share one probe that puts a single handle
 * in one fd_set. IsLocalMachineAddress turns the address into host order before comparing it with
 * Qt's list of interface addresses.
 */
#include "APIs.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <cstring>

namespace Brumel::APIs {
namespace {

constexpr quint16 kAfInet = 2;
constexpr quint32 kLoopbackNet = 127;  // first octet of 127.0.0.0/8

enum class Condition { Read, Write, Except };

// The set goes only into the slot for the asked condition, and the zeroed timeval makes select
// return at once; a select error counts as the condition not holding.
bool probe(Wirelet::SOCKET handle, Condition condition) {
    Wirelet::fd_set set;
    Wirelet::FD_ZERO(&set);
    Wirelet::FD_SET(handle, &set);
    const Wirelet::timeval zero{};
    Wirelet::fd_set* read = condition == Condition::Read ? &set : nullptr;
    Wirelet::fd_set* write = condition == Condition::Write ? &set : nullptr;
    Wirelet::fd_set* except = condition == Condition::Except ? &set : nullptr;
    if (Wirelet::intselect(0, read, write, except, &zero) == Wirelet::kSocketError) return false;
    return Wirelet::FD_ISSET(handle, &set);
}

}  // namespace

QString inet_ntoa(quint32 addr) { return LoadStringFromPtr(Wirelet::intinet_ntoa(addr)); }

QString LoadStringFromPtr(const char* pointer) {
    if (pointer == nullptr) return {};
    return QString::fromLatin1(pointer, qsizetype(std::strlen(pointer)));
}

void SetSockAddr(const CSocketName& name, Wirelet::sockaddr_in& address) {
    std::memset(&address, 0, sizeof(address));
    // The name's fields are copied without swapping, since both already hold network byte order;
    // the memset leaves the padding bytes zero.
    address.sin_family = kAfInet;
    address.sin_addr = name.Ip;
    address.sin_port = name.Port;
}

bool SelectRead(Wirelet::SOCKET handle) { return probe(handle, Condition::Read); }
bool SelectWrite(Wirelet::SOCKET handle) { return probe(handle, Condition::Write); }
bool SelectExcept(Wirelet::SOCKET handle) { return probe(handle, Condition::Except); }

bool IsLocalMachineAddress(quint32 addr) {
    if ((addr & 0xFF) == kLoopbackNet) return true;
    // Socket-address order: the first octet is the lowest byte.
    const quint32 hostOrder = (addr & 0xFF) << 24 | ((addr >> 8) & 0xFF) << 16 | ((addr >> 16) & 0xFF) << 8 |
                              ((addr >> 24) & 0xFF);
    if (hostOrder == 0) return false;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (const QHostAddress& a : own)
        if (a.protocol() == QAbstractSocket::IPv4Protocol && a.toIPv4Address() == hostOrder) return true;
    return false;
}

}  // namespace Brumel::APIs
