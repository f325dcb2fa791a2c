#pragma once
// The Yahoo gateway component as the gateway manager and its contacts drive
// it. The root group lives on the server as a group named after the buddy. The
// gateway raises its events by calling the manager's YHO_ handlers, from
// inside Poll (or inside the call that causes them).
#include <QString>
#include <QtGlobal>

class Gatebramble {
public:
    virtual ~Gatebramble() = default;
    // Then YHO_YHOOnline, or YHO_YHOError / YHO_YHOLostConnection.
    virtual void Login(const QString& user, const QString& password) = 0;
    virtual void Logout() = 0;
    virtual void SendMessage(const QString& user, const QString& text) = 0;
    virtual void Poll() = 0;
    // Online 0, busy 2, invisible 12, away 1.
    virtual void SetState(qint32 code) = 0;
    // 1 typing, 0 stopped.
    virtual void SendTyping(const QString& user, qint32 typing) = 0;
    virtual void RemoveBuddy(const QString& user, const QString& group) = 0;
    virtual void MoveBuddy(const QString& user, const QString& fromGroup, const QString& toGroup) = 0;
    virtual void RenameGroup(const QString& oldName, const QString& newName) = 0;
    virtual void AddBuddy(const QString& user, const QString& group) = 0;
    // Answered with YHO_YHOExtraInfoReceived.
    virtual void RequestExtraInfo(const QString& user) = 0;
    // 1 accept, 0 refuse.
    virtual void AnswerAddRequest(const QString& user, qint32 requestId, qint32 accept) = 0;
};
