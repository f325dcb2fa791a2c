#pragma once
// The proxy configuration both HTTP managers apply to their client, from the shared
// PROXYSERVER, PROXYPORT, PROXYLOGON and PROXYPWD settings: none ("Basic HTTP"), SOCKS 5
// with user and password, or a firewall (HTTP) proxy.
#include "platform/HttpClient.h"

#include <QString>

namespace Pelorin {

class HttpProxySetup {
public:
    // Configures the client and gives the mode's trace text ("Using Basic HTTP mode",
    // "Using Socks 5 mode" or "Using Firewall mode"). Without a proxy server nothing
    // on the client is touched. Throws platform::Error for a port that is not 0-65535.
    static QString apply(platform::HttpClient& client);
    // The number at the start of the PROXYPORT text (0 when there is none).
    static int portOf(const QString& text);
};

}  // namespace Pelorin
