/*
 * Two test doubles for the public-network side. FakeMsnGateway implements Gatemorrow with empty
 * methods, except the three group operations, which append a formatted line to its public calls
 * list. FakePublicContact implements IMContactInterface: it appends one line per folder call to a
 * list owned by the caller and finds its facade through the application's AllContactsStore. The
 * static make creates a contact, adds it to that store and returns the facade, so the store must
 * exist before make is called. The contact holds the application weakly, so it does not keep the
 * application alive, and its lookups yield null once the application is gone.
 */
#pragma once
// Stand-ins for the public-network side: a contact of a public network that
// records the folder calls it receives, and an MSN gateway that records its
// group operations.
#include "sdk/gateway/Gatemorrow.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/IMContactInterface.h"
#include "sdk/model/IMContacts.h"
#include "sdk/session/IMApp.h"

#include <QStringList>

#include <memory>

namespace session_test {

class FakeMsnGateway : public Gatemorrow {
public:
    void Login(const QString&, const QString&) override {}
    void SendMessage(const QString&, const QString&) override {}
    void AddToForwardList(const QString&) override {}
    void RemoveFromForwardList(const QString&) override {}
    void AddGroup(const QString&) override {}
    void AllowUser(const QString&, qint32) override {}
    void DeclineFile(const QString&) override {}
    void Logout() override {}
    void Poll() override {}
    void SetState(qint32) override {}
    void SetFriendlyName(const QString&, const QString&) override {}
    // Records the user and the group as one text, e.g. user bob and group 3 give
    // 'AddUserToGroup:bob:3', so tests compare exact strings.
    void AddUserToGroup(const QString& user, qint32 group) override {
        calls << QStringLiteral("AddUserToGroup:%1:%2").arg(user).arg(group);
    }
    void RemoveUserFromGroup(const QString& user, qint32 group) override {
        calls << QStringLiteral("RemoveUserFromGroup:%1:%2").arg(user).arg(group);
    }
    void RemoveGroup(qint32 group) override { calls << QStringLiteral("RemoveGroup:%1").arg(group); }

    // Only the three group methods append here; every other override leaves no trace.
    QStringList calls;
};

class FakePublicContact : public IMContactInterface {
public:
    FakePublicContact(std::shared_ptr<IMApp> app, IMNetworkType net, QString name, QStringList* calls)
        : m_app(app), m_net(net), m_name(std::move(name)), m_calls(calls) {}

    QString Username() const override { return m_name; }
    // The ID is a CRC32 of the network number followed by the name, with -1 as the second argument
    // of Compute. For example, network 2 and name bob hash 'NET2_bob', so the same name on two
    // networks gives two different inputs.
    qint32 ID() const override { return Crc32::Compute(QStringLiteral("NET%1_").arg(m_net) + m_name, -1); }
    IMNetworkType NetworkType() const override { return m_net; }
    std::shared_ptr<IMContact> GetIMC() const override {
        const std::shared_ptr<IMApp> app = m_app.lock();
        // Null when the application is gone or has no AllContactsStore; otherwise the store's
        // lookup by name and network, which is itself null for a contact that was never added.
        return app && app->AllContactsStore() ? app->AllContactsStore()->Item2(m_name, m_net) : nullptr;
    }
    void RemoveContact(const QString& group) override {
        // The call is noted before the failure check, so a removal that throws still appears in
        // the list.
        note(QStringLiteral("RemoveContact:") + m_name + QLatin1Char(':') + group);
        if (failRemove)
            throw platform::Error(IMErrorCode_NotConnected, QStringLiteral("Operation invalid when user is offline"),
                                  QStringLiteral("Kelmora"));
        // Without failRemove the contact is removed from the group locally through the
        // application; a thrown NotConnected error leaves the local group untouched.
        if (const std::shared_ptr<IMApp> app = m_app.lock()) app->RemoveContactFromGroupLocal(GetIMC(), group);
    }
    void MoveToGroup(const QString& to, const QString& from) override {
        // This and the remaining folder calls only record their arguments; no group state changes,
        // so tests check the recorded text rather than the model.
        note(QStringLiteral("MoveToGroup:") + m_name + QLatin1Char(':') + to + QLatin1Char(':') + from);
    }
    void CopyToGroup(const QString& group) override {
        note(QStringLiteral("CopyToGroup:") + m_name + QLatin1Char(':') + group);
    }
    void AddContact(const QString& group) override {
        note(QStringLiteral("AddContact:") + m_name + QLatin1Char(':') + group);
    }
    void SetRenamed(const QString& name) override {
        note(QStringLiteral("SetRenamed:") + m_name + QLatin1Char(':') + name);
    }

    // Makes a contact of that network, enters it into AllContacts and gives its facade.
    static std::shared_ptr<IMContact> make(const std::shared_ptr<IMApp>& app, IMNetworkType net, const QString& name,
                                           QStringList* calls, std::shared_ptr<FakePublicContact>* object = nullptr) {
        // The contact is stored before GetIMC is called because GetIMC looks the name up in that
        // store. The optional object pointer lets a test keep the concrete fake, for example to
        // set failRemove.
        auto contact = std::make_shared<FakePublicContact>(app, net, name, calls);
        app->AllContactsStore()->Add(contact, net);
        if (object) *object = contact;
        return contact->GetIMC();
    }

    // Read only by RemoveContact.
    bool failRemove = false;

private:
    void note(const QString& text) {
        // A null list turns recording off.
        if (m_calls) m_calls->append(text);
    }

    std::weak_ptr<IMApp> m_app;
    IMNetworkType m_net;
    QString m_name;
    // Not owned; the list must outlive the contact, or be null.
    QStringList* m_calls;
};

}  // namespace session_test
