#pragma once
// The MSN gateway component as the gateway manager and its contacts drive it.
// Group numbers identify server groups, 0 the root group. State codes: 0 online,
// 1 offline, 2 invisible, 3 busy, 6 away. The gateway raises its events by
// calling the manager's MSN_ handlers, from inside Poll (or inside the call
// that causes them).
#include <QString>
#include <QtGlobal>

class Gatemorrow {
public:
    virtual ~Gatemorrow() = default;
    // Then MSN_MSNAddGroup and MSN_MSNAddToFL2 for the stored list and
    // MSN_MSNOnline, or MSN_MSNError / MSN_MSNNoPassport.
    virtual void Login(const QString& user, const QString& password) = 0;
    virtual void Logout() = 0;
    // One piece of a message; an empty text is the typing notice.
    virtual void SendMessage(const QString& user, const QString& text) = 0;
    virtual void Poll() = 0;
    // Then MSN_MSNAddToFL2 for that user, or MSN_MSNError 205.
    virtual void AddToForwardList(const QString& user) = 0;
    virtual void RemoveFromForwardList(const QString& user) = 0;
    virtual void SetState(qint32 code) = 0;
    virtual void RemoveGroup(qint32 groupNumber) = 0;
    // The number comes back with MSN_MSNAddGroup.
    virtual void AddGroup(const QString& name) = 0;
    virtual void AddUserToGroup(const QString& user, qint32 groupNumber) = 0;
    virtual void RemoveUserFromGroup(const QString& user, qint32 groupNumber) = 0;
    virtual void SetFriendlyName(const QString& ownUser, const QString& name) = 0;
    // 1 allow, 0 block.
    virtual void AllowUser(const QString& user, qint32 allow) = 0;
    virtual void DeclineFile(const QString& fileId) = 0;
};
