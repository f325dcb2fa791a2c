/*
 * Records a session's last error code and message and turns them into platform::Error exceptions
 * whose source is the library's name. The named setters only record. RaiseLastError throws
 * whatever was recorded, and Fail runs a setter and then throws. RaiseError records only the
 * message.
 */
#include "ErrorState.h"

#include "platform/Error.h"
#include "sdk/model/Globals.h"

void ErrorState::set(IMErrorCode code, const QString& text) {
    m_lastErrorMsg = text;
    m_lastError = code;
}

void ErrorState::ErrorGroupNotFound() { set(IMErrorCode_GroupNotFound, QStringLiteral("Group Not Found")); }

void ErrorState::ErrorUserAlreadyInMyList() {
    set(IMErrorCode_ContactAlreadyInMyList, QStringLiteral("Contact is already in my contact list"));
}

void ErrorState::ErrorUserNotInGroup() {
    set(IMErrorCode_ContactNotInGroup, QStringLiteral("Contact is not on the group"));
}

void ErrorState::ErrorInvalidCall() { set(IMErrorCode_Invalid_Call, QStringLiteral("Invalid Call")); }

void ErrorState::ErrorNotConnected() {
    set(IMErrorCode_NotConnected, QStringLiteral("Operation invalid when user is offline"));
}

void ErrorState::ErrorNetworkNotEnabled(const QString& network) {
    set(IMErrorCode_NetworkNotEnabled, QStringLiteral("Public network not enabled: ") + network);
}

// Shares IMErrorCode_Not_Allowed with ErrorNotAllowed, so only LastErrorMsg tells these two apart.
void ErrorState::ErrorCompatibilities() {
    set(IMErrorCode_Not_Allowed, QStringLiteral("Compatibilities are not allowed in this network."));
}

void ErrorState::ErrorContactNotFound() {
    set(IMErrorCode_ContactNotInList, QStringLiteral("Contact is not in the contact list."));
}

void ErrorState::ErrorNotAllowed() { set(IMErrorCode_Not_Allowed, QStringLiteral("Not allowed.")); }

void ErrorState::ErrorNetwork() { set(IMErrorCode_NetworkError, QStringLiteral("Network Error")); }

void ErrorState::RaiseError(const QString& text) {
    m_lastErrorMsg = text;
    // Because m_lastError is left unchanged, a later RaiseLastError pairs the old code with this
    // newer text.
    throw platform::Error(RaiseErrorCode, text, QString::fromLatin1(Globals::kLibraryName));
}

void ErrorState::RaiseLastError() const {
    throw platform::Error(m_lastError, m_lastErrorMsg, QString::fromLatin1(Globals::kLibraryName));
}

void ErrorState::Fail(void (ErrorState::*setter)()) {
    (this->*setter)();
    RaiseLastError();
}
