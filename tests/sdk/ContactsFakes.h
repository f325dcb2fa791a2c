/*
 * Extends the session fixture so that, from SetUp on, each contact, message and search signal of
 * the app appends one labelled line to the shared timeline; for a contact whose Username is bob
 * and who is typing, the line is "Typing:bob:1". Tests then act as the server: listItems,
 * initialFolders and listCompleted send contact-list packets, while userInfo and message build
 * user-information and message packets. logOnWithList runs the whole log-on, so a test begins from
 * a complete list with an empty timeline, debug log and sent record. contact, inMyContacts and
 * sentParams read back the session's state and what it sent.
 */
#pragma once
// The session fixture with the contact events recorded in its timeline and
// helpers that script the contact list, user information and messages.
#include "SessionFakes.h"

#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/codec/ContactListParams.h"
#include "sdk/codec/ContactRecord.h"
#include "sdk/codec/MessageParams.h"
#include "sdk/codec/UserParams.h"

namespace session_test {

class ContactsFixture : public SessionFixture {
protected:
    // The id given to the root folder, which is also the parent id of "Friends".
    static constexpr qint32 kRootId = 1000;

    void SetUp() override {
        // Recording starts only after the base SetUp, so these hooks write nothing that the base
        // setup itself causes.
        SessionFixture::SetUp();
        recordContacts();
    }

    // A null contact is written as "(null)", so a signal carrying no contact still leaves a line.
    static QString nameOf(const std::shared_ptr<IMContact>& c) { return c ? c->Username() : QStringLiteral("(null)"); }

    void recordContacts() {
        IMApp* a = app.get();
        // The connections have no context object, so they stay in place until the app is
        // destroyed. Every lambda writes through note into this fixture's timeline.
        const auto note = [this](const QString& text) { timeline << text; };
        QObject::connect(a, &IMApp::GroupReceived,
                         [note](const QString& g) { note(QStringLiteral("GroupReceived:") + g); });
        QObject::connect(a, &IMApp::ContactListCompleted, [note] { note(QStringLiteral("ContactListCompleted")); });
        QObject::connect(a, &IMApp::ContactReceivedToMyContacts, [note](const std::shared_ptr<IMContact>& c) {
            note(QStringLiteral("ToMyContacts:") + nameOf(c));
        });
        QObject::connect(a, &IMApp::ContactReceivedToGroup,
                         [note](const std::shared_ptr<IMContact>& c, const QString& g) {
                             note(QStringLiteral("ToGroup:") + nameOf(c) + QLatin1Char(':') + g);
                         });
        QObject::connect(a, &IMApp::ContactReceivedToHisContacts, [note](const std::shared_ptr<IMContact>& c) {
            note(QStringLiteral("ToHisContacts:") + nameOf(c));
        });
        QObject::connect(a, &IMApp::ContactRemovedFromMyContacts, [note](const std::shared_ptr<IMContact>& c) {
            note(QStringLiteral("RemovedFromMyContacts:") + nameOf(c));
        });
        QObject::connect(a, &IMApp::ContactRemovedFromHisContacts, [note](const std::shared_ptr<IMContact>& c) {
            note(QStringLiteral("RemovedFromHisContacts:") + nameOf(c));
        });
        QObject::connect(a, &IMApp::AddContactSuccessful,
                         [note](const std::shared_ptr<IMContact>& c) { note(QStringLiteral("AddOk:") + nameOf(c)); });
        QObject::connect(a, &IMApp::AddContactFailed, [note](const QString& u, IMNetworkType t) {
            // The network type is written as its number after the user name.
            note(QStringLiteral("AddFailed:") + u + QLatin1Char(':') + QString::number(t));
        });
        QObject::connect(a, &IMApp::StatusChanged, [note](const std::shared_ptr<IMContact>& c) {
            note(QStringLiteral("StatusChanged:") + nameOf(c));
        });
        QObject::connect(a, &IMApp::SearchCompleted, [note] { note(QStringLiteral("SearchCompleted")); });
        // The time argument is ignored. An offline message gets ":offline" appended, e.g.
        // "Message:bob:hi:offline".
        QObject::connect(a, &IMApp::MessageReceived,
                         [note](const std::shared_ptr<IMContact>& c, const QString& m, bool offline, const QDateTime&) {
                             note(QStringLiteral("Message:") + nameOf(c) + QLatin1Char(':') + m +
                                  (offline ? QStringLiteral(":offline") : QString()));
                         });
        QObject::connect(a, &IMApp::IsTypingReceived, [note](const std::shared_ptr<IMContact>& c, bool typing) {
            // The bool is promoted to int, so typing prints as 1 or 0.
            note(QStringLiteral("Typing:") + nameOf(c) + QLatin1Char(':') + QString::number(typing));
        });
        QObject::connect(a, &IMApp::MessageAckReceived,
                         [note](const std::shared_ptr<IMContact>& c) { note(QStringLiteral("Ack:") + nameOf(c)); });
        QObject::connect(a, &IMApp::AuthorizationRequestReceived, [note](const std::shared_ptr<IMContact>& c) {
            note(QStringLiteral("AuthorizationRequest:") + nameOf(c));
        });
        QObject::connect(a, &IMApp::DataReceived,
                         [note](const std::shared_ptr<IMContact>& c, const QString& name, const QVariant& data,
                                bool offline, const QDateTime&) {
                             // The value is written with QVariant::toString, so a value with no
                             // text form prints as empty after "=".
                             note(QStringLiteral("Data:") + nameOf(c) + QLatin1Char(':') + name + QLatin1Char('=') +
                                  data.toString() + (offline ? QStringLiteral(":offline") : QString()));
                         });
        QObject::connect(a, &IMApp::VoiceChatRequestReceived,
                         [note](const std::shared_ptr<IMContact>& c, const QString& u) {
                             note(QStringLiteral("VoiceChat:") + nameOf(c) + QLatin1Char(':') + u);
                         });
        QObject::connect(a, &IMApp::VideoChatRequestReceived,
                         [note](const std::shared_ptr<IMContact>& c, const QString& u) {
                             note(QStringLiteral("VideoChat:") + nameOf(c) + QLatin1Char(':') + u);
                         });
    }

    // The record text of a listed private-network contact.
    static QString record(const QString& user, qint16 flags, qint32 status = 1, const QString& nick = QString()) {
        ContactRecord r;
        r.username = user;
        // With no nick, the display name is the user name upper-cased, so "alice" becomes "ALICE".
        // The remaining fields are derived from the user name in the same way.
        r.displayName = nick.isEmpty() ? user.toUpper() : nick;
        r.firstName = user + QStringLiteral("-first");
        r.lastName = user + QStringLiteral("-last");
        r.email = user + QStringLiteral("@example.org");
        r.status = status;
        r.flags = flags;
        return r.join();
    }

    void listItems(qint32 parentId, const QList<ContactListItem>& items) {
        // The items and their parent id are packed into one contact-list packet and delivered as
        // if the server had sent it.
        server().deliver(packet(SessionCommands::CmdContactListItems, ContactListParams::build(parentId, items)));
    }

    // The root folder (arriving with its server name) and one folder "Friends" (id 10).
    void initialFolders() {
        // The root comes in under kRootParent with id 1000 and the name "Personas". "Friends" (id
        // 10) is then listed under 1000.
        listItems(ContactListParams::kRootParent, {{ContactListParams::kFolder, kRootId, QStringLiteral("Personas")}});
        listItems(kRootId, {{ContactListParams::kFolder, 10, QStringLiteral("Friends")}});
    }

    void listCompleted() { server().deliver(packet(SessionCommands::CmdContactListCompleted)); }

    // Logged on with the root, "Friends" and the listed contacts, list complete, timeline cleared.
    void logOnWithList(const QList<ContactListItem>& friends = {}, QList<SettingEntry> settings = {}) {
        logOn(std::move(settings));
        initialFolders();
        // Contacts are placed only under "Friends" (10), and only when some are given.
        if (!friends.isEmpty()) listItems(10, friends);
        listCompleted();
        // These are cleared only after the list is complete, so the test sees nothing but the
        // effects of its own steps.
        timeline.clear();
        debug.clear();
        server().sent.clear();
    }

    void userInfo(qint32 id, const QString& user) {
        UserInfoParams info;
        info.id = id;
        info.username = user;
        // Like record, the display name is the upper-cased user name. The other fields are fixed
        // placeholders.
        info.displayName = user.toUpper();
        info.firstName = QStringLiteral("F");
        info.lastName = QStringLiteral("L");
        info.email = QStringLiteral("e@x");
        server().deliver(packet(SessionCommands::CmdUserInfo, info.build()));
    }

    QByteArray message(qint32 sender, const QString& channel, qint16 kind, const QByteArray& body,
                       std::optional<QDateTime> sent = std::nullopt) const {
        // A send time marks the message as stored, so it goes out with the stored-message command
        // carrying that time; without a time it goes out as a live message.
        return packet(sent ? SessionCommands::CmdStoredMsgReceived : SessionCommands::CmdMsgReceived,
                      IncomingMessage::build(sender, sent, channel, kind, body));
    }

    // Reads from the last transport only, that is, the most recent connection.
    QList<QByteArray> sentParams(qint16 command) const { return transports.last()->paramsOf(command); }

    std::shared_ptr<IMContact> contact(const QVariant& key, IMNetworkType net = IMNetworkTypePrivate) {
        // Looks up the whole contact store by key and network, with the private network as the
        // default.
        return app->AllContactsStore()->Item2(key, net);
    }
    bool inMyContacts(const QString& user, IMNetworkType net = IMNetworkTypePrivate) {
        return app->IsUserInMyContacts(user, net);
    }
};

}  // namespace session_test
