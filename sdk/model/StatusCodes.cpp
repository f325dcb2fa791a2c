/*
 * Maps the user's own status to each gateway's status code; a status without its own case takes
 * the default, which is 1 for YHO and 0 for MSN and ICQ.
 */
#include "StatusCodes.h"

namespace Types {

qint32 YHOStatusCode(IMUserStatus status) {
    switch (status) {
    case IMUserStatusOnline: return 0;
    case IMUserStatusBusy: return 2;
    case IMUserStatusInvisible: return 12;
    default: return 1;
    }
}

qint32 MSNStatusCode(IMUserStatus status) {
    switch (status) {
    // Only MSN gives offline a code of its own.
    case IMUserStatusOffline: return 1;
    case IMUserStatusNotAvailable: return 6;
    case IMUserStatusBusy: return 3;
    case IMUserStatusInvisible: return 2;
    default: return 0;
    }
}

qint32 ICQStatusCode(IMUserStatus status) {
    switch (status) {
    case IMUserStatusNotAvailable: return 5;
    case IMUserStatusBusy: return 17;
    case IMUserStatusInvisible: return 256;
    default: return 0;
    }
}

}  // namespace Types
