#pragma once
// The session's side of the server-kept contact list: the list items (2020) that
// build and later update the groups, AllContacts and MyContacts, contact status
// (2021), the end of the list (2023), a contact that dropped the user (2225) and
// relation-flag changes (2226). Until the list is complete, arrivals are parts of
// the initial list; afterwards they answer the user's own changes.
#include "sdk/codec/ContactListParams.h"

#include <QByteArray>

class IMApp;

class ContactListHandler {
public:
    explicit ContactListHandler(IMApp& app) : m_app(app) {}

    void Items(const QByteArray& params);
    void Status(const QByteArray& params);
    void Completed();
    void RemovedByContact(const QByteArray& params);
    void Flags(const QByteArray& params);

private:
    void item(qint32 parentId, const ContactListItem& item);
    void folder(qint32 parentId, const ContactListItem& item);
    void privateContact(qint32 parentId, const ContactListItem& item);
    void smsContact(qint32 parentId, const ContactListItem& item);

    IMApp& m_app;
};
