#pragma once
// Finding users of the private network and adding contacts: the searches (1210,
// 1200) and their results (2200), AddContact for every network with the private
// network's request (1224) and its answer, the user information (2220), and the
// server's request that the client ask a user's authorization (2201).
#include <QByteArray>
#include <QString>

#include "sdk/model/IMTypes.h"

class IMApp;

class ContactSearch {
public:
    static constexpr int kMaxSearchChars = 500;

    explicit ContactSearch(IMApp& app) : m_app(app) {}

    void SearchContacts(const QString& SearchString);
    void SearchContactsAdvanced(const QString& Username, const QString& FirstName, const QString& LastName,
                                const QString& Email, bool OnlineOnly);
    void AddContact(const QString& Username, IMNetworkType contactType, const QString& GroupName);

    void Results(const QByteArray& params);
    void AskAuthorization(const QByteArray& params);
    void UserInfo(const QByteArray& params);

private:
    void addPrivate(const QString& Username, const QString& GroupName);
    void addSms(const QString& Username, const QString& GroupName);

    IMApp& m_app;
};
