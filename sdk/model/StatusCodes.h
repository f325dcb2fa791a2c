#pragma once
// The user's own status in the codes of the public-network gateways.
#include "sdk/model/IMTypes.h"

namespace Types {

qint32 YHOStatusCode(IMUserStatus status);
qint32 MSNStatusCode(IMUserStatus status);
qint32 ICQStatusCode(IMUserStatus status);

}  // namespace Types
