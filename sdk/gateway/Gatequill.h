#pragma once
// The AOL/ICQ gateway component as the gateway manager and its contacts drive
// it. A user name that reads as a number is an ICQ account, any other an AIM
// screen name. The gateway raises its events by calling the manager's AOL_
// handlers, from inside Poll (or inside the call that causes them).
#include <QString>
#include <QtGlobal>

class Gatequill {
public:
    virtual ~Gatequill() = default;
    // Then AOL_Online, or AOL_AOLError / AOL_LostConnection.
    virtual void Login(const QString& user, const QString& password) = 0;
    virtual void Logout() = 0;
    // One message (escaped text) to an AIM screen name.
    virtual void SendIM(const QString& user, const QString& text) = 0;
    virtual void Poll() = 0;
    // The user's server list: a buddy in a server group.
    virtual void RemoveBuddy(const QString& user, const QString& group) = 0;
    virtual void AddBuddy(const QString& user, const QString& group, const QString& displayName) = 0;
    virtual void SetIdle(qint32 seconds) = 0;
    virtual void SetICQStatus(qint32 code) = 0;
    // 1 typing, 0 stopped.
    virtual void SendTyping(const QString& user, qint32 typing) = 0;
    virtual void GoInvisible() = 0;
    virtual void SetAwayMessage(const QString& text) = 0;
    virtual void SendICQMessage(const QString& uin, const QString& text) = 0;
    // Answered with AOL_GotICQICQInfo.
    virtual void RequestICQInfo(const QString& uin) = 0;
    // Who may contact the user: 5 only people the user granted, 1 anyone.
    virtual void SetPermitMode(qint32 mode) = 0;
    virtual qint32 GetPermitMode() = 0;
    virtual void DeclineFile(const QString& fileId) = 0;
};
