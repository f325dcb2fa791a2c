#pragma once
// What the AOL/ICQ, MSN and Yahoo components share: each simulates its network
// on its own domain of an XMPP server (settings "Host", "Port", "Domain" and
// "CAFile" under HKEY_CURRENT_USER\Software\Gateways\<component>; defaults
// 127.0.0.1, 5222 and the network's domain). A network user name maps to the
// JID "<escaped name>@<domain>" (blanks, "@" and the other characters a JID
// node cannot hold escaped as \20, \40, ...; compared lower-cased), so an MSN
// name "bob@example.com" is the JID "bob\40example.com@msn.localhost".
//
// The server list is the roster (groups are roster groups), contact details are
// the server's vCards, file offers are messages carrying an offer element.
// Stanzas from other domains are ignored. An account is signed on once: a new
// sign-on ends the one before (MSN reports it as error 20005, the other
// networks as a lost connection).
//
// The "LoginFault" setting is the test switch of sign-on errors that the server
// cannot produce: when set, the component signs on and then reports that error
// (the text as its network gives it, for example "17" or "NoPassport") and
// closes, as its network would have refused the login.
#include "platform/gateways/NetworkMaps.h"
#include "platform/gateways/XmlElement.h"
#include "platform/gateways/XmppGateway.h"

#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace gateways {

// A user's details as the vCard holds them.
struct ContactDetails {
    QString nick;
    QString first;
    QString last;
    QString email;
};

struct FileOffer {
    QString id;
    QString name;
    qint32 size = 0;
};

// One roster entry as the component knows it.
struct ListEntry {
    QString name;
    QStringList groups;
    QString subscription;  // "none", "to", "from" or "both"
    bool asking = false;
    // On the own list: added by the user (not only someone the user allowed).
    bool listed() const { return subscription != QLatin1String("from") || asking || !groups.isEmpty(); }
};

class NetworkGateway : public XmppGateway {
    Q_OBJECT

public:
    ~NetworkGateway() override;

    // Beside each network's own operations, for peer programs and tests.
    // Offers a file to a user (the receiver's component raises its file-offer
    // event) and returns the offer's id.
    QString offerFile(const QString& user, const QString& fileName, qint32 size);
    // Stores the own details on the server; they answer other users' info requests.
    void publishDetails(const ContactDetails& details);
    // The account of the last sign-on in the network's form ("" before one).
    const QString& ownUser() const { return m_ownUser; }

signals:
    // A user declined a file this component offered.
    void fileOfferDeclined(QString user, QString fileId);

protected:
    NetworkGateway(const QString& component, const QString& defaultDomain);

    // The JID of a network user name; throws a platform::Error naming `where`
    // for a name the network cannot carry.
    QString jidOf(const QString& user, const char* where) const;
    // The network user name of a JID; empty for a JID of another domain.
    QString userOf(const QString& jid) const;

    // Starts signing on (settings read now); then xmppOnline or xmppClosed.
    void signOn(const QString& user, const QString& password, const char* where);
    // Fails with "Not connected" (naming `where`) unless signed on.
    void requireOnline(const char* where) const;
    // Sends unavailable and ends the connection; no event follows.
    void signOff();
    // The test switch read at the last sign-on ("" when not set).
    const QString& loginFault() const { return m_loginFault; }
    bool listLoaded() const { return m_listLoaded; }

    // The list by JID as the component last wrote it: an entry written and not
    // yet answered by the server reads as written (a second change made before
    // the server's answer builds on the first). Valid until the next write.
    std::map<QString, ListEntry> entries() const;
    const ListEntry* entry(const QString& jid) const;
    // Applies roster items to the list as the server confirmed it. Returns the
    // memberships of listed entries that are new: pairs of JID and group (""
    // for an entry without group); a complete list replaces the copy and all
    // its memberships are new.
    QList<QPair<QString, QString>> applyRoster(const QList<RosterItem>& items, bool complete);
    // Whether the own account sees the entry's presence or has asked to.
    static bool subscribedTo(const ListEntry* known) {
        return known && (known->subscription == QLatin1String("to") || known->subscription == QLatin1String("both") ||
                         known->asking);
    }
    // Server groups are named without regard to case ("Friends" and "friends"
    // are one group): takes every group of that name out of the list, whatever
    // its case, and returns how many it took.
    static qsizetype removeGroupNamed(QStringList& groups, const QString& name);
    // Writes an entry to the server (the change comes back as a roster push).
    void storeEntry(const QString& jid, const QString& name, const QStringList& groups);
    void removeEntry(const QString& jid);

    // Asks the server for a user's vCard; `answer` runs inside a later Poll,
    // with empty details when the server has none or refuses.
    void requestDetails(const QString& jid, std::function<void(const ContactDetails&)> answer);

    // A message carrying a file offer: the offer (its sender kept for
    // declineFile), or nothing. A decline of an own offer raises fileOfferDeclined
    // and counts as handled (true).
    std::optional<FileOffer> fileOfferIn(const IncomingMessage& message);
    bool handledDecline(const IncomingMessage& message);
    void declineFile(const QString& fileId, const char* where);

    // The availability a presence reports for its contact, over all the
    // contact's connections; nothing for a presence that reports none.
    std::optional<Availability> availabilityOf(const IncomingPresence& presence);
    // The sender of a message for the component (empty: not to be handled).
    QString senderOf(const IncomingMessage& message) const;
    // A bodiless message's typing notice: 1 typing, 0 stopped; nothing when none.
    static std::optional<qint32> typingOf(const IncomingMessage& message);

    // Sends a message's text (HTML when `html`). XML turns carriage returns into
    // line feeds, so a text holding one also travels whole in an extension.
    void sendText(const QString& jid, const QString& text, bool html);
    static bool carriesHtml(const IncomingMessage& message);
    // The text of a received message, carriage returns kept.
    static QString textOf(const IncomingMessage& message);

    // Raises an event caused by a call at the start of the next Poll.
    void later(std::function<void()> event) { m_later.push_back(std::move(event)); }
    void pollStarted() override;
    // The reasons of a closed connection that the networks report with their own codes.
    static bool authenticationFailed(const QString& reason);
    static bool signedOnElsewhere(const QString& reason);

    // Called by the derived class when the connection ended and when the list arrived.
    void noteClosed();
    void noteListLoaded() { m_listLoaded = true; }
    const QString& domain() const { return m_domain; }

private:
    const QString m_defaultDomain;
    QString m_domain;
    QString m_ownUser;
    QString m_loginFault;
    bool m_listLoaded = false;
    void writeEntry(const QString& jid, std::optional<ListEntry> written);
    void settleWritten(const QString& jid);

    std::map<QString, ListEntry> m_entries;  // as the server confirmed them
    // Entries written whose change the server has not pushed back yet (nothing: removed).
    struct Written {
        std::optional<ListEntry> entry;
        int unanswered = 0;   // writes without the server's answer
        int unpushed = 0;     // writes answered, their push still to come
    };
    std::map<QString, Written> m_written;
    std::map<QString, QString> m_offers;  // offer id -> sender JID (bounded)
    QStringList m_offerOrder;             // oldest first
    quint32 m_nextOffer = 0;
    std::vector<std::function<void()>> m_later;
};

}  // namespace gateways
