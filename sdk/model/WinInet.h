#pragma once
// Whether the computer has a network connection, read from the system's network
// information (or, where that cannot tell, from its interfaces). The dial-up and
// global-online controls of the class are kept with their failure numbers:
// this system offers none of them, so they fail as an unsupported request.
// Failures carry the source "CWinInetConnection." and the member's name.
#include <QString>
#include <QtGlobal>

#include <optional>

class WinInet {
public:
    // Failure numbers: the system error E becomes E + kErrorBase.
    static constexpr qint32 kErrorBase = qint32(0x80040000u + 1000u);
    // The system's "request is not supported" error.
    static constexpr qint32 kNotSupported = 50;
    static constexpr int kNameBytes = 256;

    bool SetGlobalOnline();
    bool SetGlobalOffline();
    bool GoOnline(const QString& strURL, qintptr hwndParentWindow);
    // False without an earlier successful Dial; never fails.
    bool HangUp();
    bool Dial(qintptr hwndParentWindow, const QString& strConnectionName, qint32 lOption, bool bShowOfflineButton);
    void AutodialHangup();
    bool Autodial(qintptr hwndParentWindow, qint32 lOption, bool bFailIfSecurityCheck);

    // Reads the connection state into the fields below.
    void Refresh();

    bool IsConnected() const { return m_connected; }
    QString ConnectionName() const { return m_connectionName; }
    bool IsConnectionConfigured() const { return m_configured; }
    bool IsOffline() const { return m_offline; }
    bool IsRasInstalled() const { return m_rasInstalled; }
    bool UseProxy() const { return m_useProxy; }
    bool UseLAN() const { return m_useLAN; }
    bool UseModem() const { return m_useModem; }

    // The system's message for an error number; empty when it has none.
    static QString GetWinApiDesc(qint32 lErrNumber);

    // Tests: a fixed answer for IsConnected after Refresh (nothing: the system's).
    static void SetConnectedOverride(std::optional<bool> connected);

private:
    [[noreturn]] static void ProcessError(const char* member, qint32 systemError);

    bool m_connected = false;
    QString m_connectionName;
    bool m_configured = false;
    bool m_offline = false;
    bool m_rasInstalled = false;
    bool m_useProxy = false;
    bool m_useLAN = false;
    bool m_useModem = false;
};

// Fixes the connection state WinInet reports for the lifetime of a scope (tests).
class WinInetOverrideScope {
public:
    explicit WinInetOverrideScope(bool connected) { WinInet::SetConnectedOverride(connected); }
    ~WinInetOverrideScope() { WinInet::SetConnectedOverride(std::nullopt); }
    WinInetOverrideScope(const WinInetOverrideScope&) = delete;
    WinInetOverrideScope& operator=(const WinInetOverrideScope&) = delete;
};
