/*
 * Turns a descriptor limit into shares. The HTTP gateway gets an eighth of the limit, the web
 * relay a sixteenth (in connections of two descriptors each) and the tunnel relay a sixteenth,
 * each share capped; the rest goes to the TCP gateway.
 */
#include "server/core/DescriptorBudget.h"

#include "server/gateway/HttpGateway.h"
#include "server/webrelay/WebRelay.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>

namespace netserver {

namespace {
// A limit past this is as good as none: the shares stay at their caps.
constexpr long long kLargeLimit = INT_MAX / 2;
}  // namespace

// For example, a limit of 1024 with every part on gives other 160 (a quarter, clamped), tunnel
// relay 64, and, unless the caps are lower, http 128 and web relay 64 connections, which leaves
// tcp 1024-160-128-128-64 = 544.
DescriptorBudget DescriptorBudget::forLimit(long long limit, const Parts& parts) {
    if (limit < 0 || limit > kLargeLimit) limit = kLargeLimit;
    const int n = int(limit);
    DescriptorBudget b;
    b.other = std::clamp(n / 4, kMinOther, kMaxOther);
    if (parts.http) b.http = std::min(HttpGateway::kMaxConnections, n / 8);
    if (parts.webRelay) b.webRelay = std::min(WebRelay::kMaxConnections, n / (8 * kWebRelayDescriptorsEach));
    if (parts.tunnelRelay) b.tunnelRelay = std::min(kMaxTunnelRelayConnections, n / 16);
    // Even a limit too small for the other shares leaves at least one TCP connection.
    b.tcp = std::max(1, n - b.other - b.http - b.webRelay * kWebRelayDescriptorsEach - b.tunnelRelay);
    return b;
}

DescriptorBudget DescriptorBudget::forProcess(const Parts& parts) {
    rlimit r{};
    // An unreadable or infinite soft limit counts as no limit.
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return forLimit(-1, parts);
    return forLimit(r.rlim_cur > rlim_t(kLargeLimit) ? -1 : static_cast<long long>(r.rlim_cur), parts);
}

int DescriptorBudget::total() const {
    return other + tcp + http + webRelay * kWebRelayDescriptorsEach + tunnelRelay;
}

}  // namespace netserver
