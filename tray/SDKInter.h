#pragma once
// Keeps the program's user present on the private network through one session
// object of the SDK: registers a new account or logs on with the stored one, stores
// a new account after its first logon, retries every failure with a fresh session
// object, shows the connection's state on the tray icon, switches between available
// and not available, sets the user away after a time without mouse movement and back
// on the next movement, and shows the server's messages.
#include "sdk/model/IMTypes.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>

class IMApp;

namespace Tickwell {
class TickTimer;
}

class SDKInter : public QObject {
    Q_OBJECT

public:
    // Retry intervals; a tick of the retry timer acts on the interval it carries.
    static constexpr int kWrongAccountRetryMs = 4000;  // then a new account
    static constexpr int kFailedRetryMs = 10000;       // then the stored account
    static constexpr int kLostRetryMs = 15000;         // then the stored account
    static constexpr int kActivityTickMs = 1000;
    // The server's refusal of a wrong account, compared exactly.
    static const QString kWrongAccountText;
    // With the built-in server address, this network's web panel host is language text 52.
    static constexpr float kDefaultWebNetwork = 80045.0f;
    static constexpr int kWebHostText = 52;

    explicit SDKInter(QObject* parent = nullptr);
    ~SDKInter() override;

    // True from a successful logon until the next failure, loss or attempt.
    bool IsConnected = false;

    // Stops both timers and ends the session; every failure inside is ignored.
    void Disconnect();
    // A connection attempt that registers a new account.
    void ConectarseFirst(const QString& Username, const QString& Password);
    // A connection attempt with an existing account.
    void Conectarse(const QString& Username, const QString& Password);
    // Switches between available and not available.
    void CambioE();
    // The own status on the private network; a failure goes to the caller.
    qint16 getEstado();
    // The mouse has moved: back from away, and the countdown starts again.
    void Activity();

    // The session object of the current attempt and the two timers (null before use).
    IMApp* session() const { return IM.get(); }
    Tickwell::TickTimer* retryTimer() const { return tmr; }
    Tickwell::TickTimer* activityTimer() const { return tmr2; }

signals:
    // The tray icon was set to a state (after frmEmail::ChangeIcon).
    void IconShown(int st);
    // A new account logged on for the first time and was stored.
    void AccountStored(const QString& userName);

private:
    void attempt(const QString& username, const QString& password, bool registering);
    void IM_Connected();
    void IM_ConnectionFailed(IMErrorCode Reason, const QString& Description);
    void IM_ConnectionLost(IMErrorCode Reason);
    void IM_ServerMessage(const QString& Title, const QString& Message);
    void IM_ServerMessageAdvanced(const QString& Title, const QString& Message, const QString& BtnText_1,
                                  const QString& BtnURL_1, const QString& BtnText_2, const QString& BtnURL_2,
                                  const QString& BtnText_3, const QString& BtnURL_3);
    void tmr_Timer(int Milliseconds);
    void tmr2_Timer(int Milliseconds);
    void showIcon(int st);
    void armRetry(int milliseconds);
    void storeAccount();
    void dropSession();
    static void dropTimer(Tickwell::TickTimer*& timer);

    std::shared_ptr<IMApp> IM;
    Tickwell::TickTimer* tmr = nullptr;
    Tickwell::TickTimer* tmr2 = nullptr;
    QPoint LastPos{0, 0};
};
