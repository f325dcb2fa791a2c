#pragma once
// The enumerations that the SDK shares with applications.
#include <QtGlobal>

enum IMNetworkType : qint32 {
    IMNetworkTypePrivate = 1,
    IMNetworkTypeMSN = 2,
    IMNetworkTypeAOLICQ = 3,
    IMNetworkTypeYHO = 4,
    IMNetworkTypeJabber = 5,
    IMNetworkTypeSMS = 6,
    IMNetworkTypeAll = 1000,
};

enum IMUserStatus : qint32 {
    IMUserStatusOffline = 0,
    IMUserStatusOnline = 1,
    IMUserStatusNotAvailable = 5,
    IMUserStatusBusy = 9,
    IMUserStatusInvisible = 13,
};

enum IMContactStatus : qint32 {
    IMContactStatusOffline = 0,
    IMContactStatusOnline = 1,
    IMContactStatusNotAvailable = 5,
    IMContactStatusBusy = 9,
    IMContactStatusUnknown = 100,
};

enum FileTransferStatus : qint32 {
    FileTransferStatusRequested = 0,
    FileTransferStatusAccepted = 1,
    FileTransferStatusDenied = 2,
    FileTransferStatusCompleted = 3,
    FileTransferStatusCanceled = 4,
};

// Numbers of the errors the library raises to applications (the negative ones)
// and reasons carried by connection events (the small positive ones).
enum IMErrorCode : qint32 {
    IMErrorCode_ServerRefused = 1,
    IMErrorCode_NetworkError = 2,
    IMErrorCode_DuplicatedLogin = 3,
    IMErrorCode_DeferredRetry = 4,
    IMErrorCode_Other = 1000,
    IMErrorCode_OK = qint32(0x80044268),
    IMErrorCode_Invalid_Call = qint32(0x8004426B),
    IMErrorCode_Not_Allowed = qint32(0x8004426C),
    IMErrorCode_NotConnected = qint32(0x800442CE),
    IMErrorCode_ContactNotInList = qint32(0x800442CF),
    IMErrorCode_GroupNotFound = qint32(0x800442D0),
    IMErrorCode_ContactAlreadyInMyList = qint32(0x800442D1),
    IMErrorCode_ContactNotInGroup = qint32(0x800442D2),
    IMErrorCode_NetworkNotEnabled = qint32(0x800442D3),
};

// The number of the error that ErrorState::RaiseError raises; not an IMErrorCode.
inline constexpr qint32 RaiseErrorCode = qint32(0x80040201);
