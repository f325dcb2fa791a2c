#pragma once
// The opening frame every tunnel client sends to the relay:
//   [10][16-bit little-endian n][n - 1 id bytes][0]
// Read without touching a socket.
#include <QByteArray>

namespace relay {

inline constexpr char kCmdInit = 10;
inline constexpr int kInitHeaderBytes = 3;
inline constexpr int kMaxIdBytes = 1024;

enum class InitStatus { Incomplete, Bad, Complete };

struct InitResult {
    InitStatus status = InitStatus::Incomplete;
    QByteArray id;       // the tunnel id (Complete only)
    int frameBytes = 0;  // bytes of the frame at the start of the buffer (Complete only)
};

// Looks at the start of the bytes a connection has sent so far.
InitResult ParseInit(const QByteArray& received);

}  // namespace relay
