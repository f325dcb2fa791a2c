#pragma once
// The last error of a session (LastError, LastErrorMsg) and the setters that fill
// it. A member that fails on its own check calls a setter and then RaiseLastError
// (both at once: Fail).
#include "sdk/model/IMTypes.h"

#include <QString>

class ErrorState {
public:
    IMErrorCode LastError() const { return m_lastError; }
    void setLastError(IMErrorCode code) { m_lastError = code; }
    const QString& LastErrorMsg() const { return m_lastErrorMsg; }

    // Each stores its text in LastErrorMsg, then its number in LastError; none raises.
    void ErrorGroupNotFound();
    void ErrorUserAlreadyInMyList();
    void ErrorUserNotInGroup();
    void ErrorInvalidCall();
    void ErrorNotConnected();
    void ErrorNetworkNotEnabled(const QString& network);
    void ErrorCompatibilities();
    void ErrorContactNotFound();
    void ErrorNotAllowed();
    void ErrorNetwork();

    // LastErrorMsg = text, then raises RaiseErrorCode with the text; LastError stays.
    [[noreturn]] void RaiseError(const QString& text);

    // Raises LastError with LastErrorMsg and the library's default source.
    [[noreturn]] void RaiseLastError() const;

    // Calls one of the setters above, then raises what it stored.
    [[noreturn]] void Fail(void (ErrorState::*setter)());

private:
    void set(IMErrorCode code, const QString& text);

    IMErrorCode m_lastError = IMErrorCode_OK;
    QString m_lastErrorMsg = QStringLiteral("OK");
};
