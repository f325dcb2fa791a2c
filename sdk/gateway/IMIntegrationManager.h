#pragma once
// The session's manager of the public networks (AOL/ICQ, MSN, Yahoo, Jabber): it
// holds one gateway object per signed-on network, drives them from one poll
// timer, keeps the user's own status on each and passes their news to the
// session. A session makes a new manager at every logon and drops it after
// CleanUp.
#include "platform/Collection2.h"
#include "platform/TickTimer.h"
#include "sdk/model/IMTypes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Gatebramble;
class Gatefennel;
class Gatemorrow;
class Gatequill;
class IMApp;
class IMContact;
class IMContactInterface;
class IMFileTransfer;
class IMGroup;
class IMGroups;
class IMJabberContact;

class IMIntegrationManager : public QObject, public std::enable_shared_from_this<IMIntegrationManager> {
    Q_OBJECT

public:
    static constexpr int kPollMs = 100;
    static constexpr qint32 kPermitAuthorized = 5;
    static constexpr qint32 kPermitAll = 1;
    static constexpr qint32 kMsnNameLength = 128;

    using GroupRegistry = platform::Collection2<std::shared_ptr<IMGroup>>;
    // How the manager makes each network's gateway; a network without a maker
    // cannot be signed on. By default only Jabber has one (the XMPP component).
    struct GatewayFactories {
        std::function<std::shared_ptr<Gatequill>(IMIntegrationManager&)> aol;
        std::function<std::shared_ptr<Gatemorrow>(IMIntegrationManager&)> msn;
        std::function<std::shared_ptr<Gatebramble>(IMIntegrationManager&)> yho;
        std::function<std::shared_ptr<Gatefennel>(IMIntegrationManager&)> jab;
    };

    IMIntegrationManager();
    // Ends every gateway still held (CleanUp); failures go to the reporter.
    ~IMIntegrationManager() override;

    // The owning session (held weakly: the session owns the manager).
    void setParentApp(const std::shared_ptr<IMApp>& app);
    std::shared_ptr<IMApp> MyApp() const { return m_app.lock(); }

    void setGatewayFactories(GatewayFactories factories) { m_factories = std::move(factories); }

    // Signs a network on with a new gateway, ending the one it had first; the
    // outcome comes back as events. False (and no gateway) for any network but
    // MSN, AOL/ICQ, Yahoo and Jabber. Starts the poll timer in every case.
    bool CreateManager(IMNetworkType network, const QString& szUsername, const QString& szPassword);
    // Ends one network's login: its contacts leave the lists, it is marked
    // offline, its gateway signs off (unless its login failed) and is released.
    // IMNetworkTypeAll ends AOL/ICQ, MSN, Yahoo and Jabber in this order.
    void TerminateManager(IMNetworkType network);
    // Stops the poll timer and ends every network; the manager is not used again.
    void CleanUp();
    // The own status on a network while it is online, else Offline; SMS is always Online.
    IMUserStatus GetStatus(IMNetworkType network) const;
    // Applies the own status on the gateway of a network (IMNetworkTypeAll: on
    // every gateway); Offline ends that network.
    void SetStatus(IMNetworkType network, IMUserStatus NewStatus);
    // After a network was lost: its contacts leave every group and AllContacts
    // (MyContacts keeps them).
    void CleanContacts(IMNetworkType network);
    // Removes every contact of a network from every group, AllContacts and MyContacts.
    void CleanNetwork(IMNetworkType network);
    // A public-network contact joins a local group and the network's list; a
    // contact already in that group is left alone.
    void AddContactToGroup(const std::shared_ptr<IMContact>& contact, const QString& GroupName);
    // A public-network contact leaves a local group and the network's list.
    void RemoveContactFromGroup(const std::shared_ptr<IMContact>& contact, const QString& GroupName);
    // A contact in no local group leaves MyContacts.
    void RemoveIfNotInAnyGroup(const std::shared_ptr<IMContact>& contact);
    std::shared_ptr<IMGroups> UserGroupsLocal(const std::shared_ptr<IMContact>& contact);
    // The first MSN group of exactly that name, or null.
    std::shared_ptr<IMGroup> GetMsnGroupFromName(const QString& name);
    // A contact started (isIt) or stopped typing.
    void ReceivedTyping(IMContactInterface& imc, bool isIt);
    // Forwarders to the session.
    void SaveToLog(qint16 Kind, qint32 ID, const QString& Username, const QString& What, const QString& Text,
                   quint8 Direction);
    std::shared_ptr<IMFileTransfer> StartFT(const QString& FilePath, const std::shared_ptr<IMContact>& contact);
    std::shared_ptr<IMContact> FindIMC(const IMContactInterface& contact) const;
    // Subscription mode of the Jabber gateway: 0 (ask) when the profile requires
    // authorization on Jabber, else 1.
    void SetJABSubscriptionMode();

    // Events of the Jabber gateway.
    void JAB_Connected();
    void JAB_ContactArrived(const QString& contact);
    void JAB_ContactArrived2(const QString& Username, const QString& DisplayName, const QString& group);
    void JAB_ContactListCompleted();
    void JAB_ContactStatusChange(const QString& contact, qint32 status);
    void JAB_Disconnection(const QString& ErrorMsg);
    void JAB_MessageReceived(const QString& From, const QString& msg);
    void JAB_SubscriptionRequest(const QString& contact);
    void JAB_UserIsTyping(const QString& contact);
    void JAB_UserIsTyping2(const QString& contact, qint32 Begin);
    // Brings the AOL/ICQ gateway's permit mode in line with the profile: 5 when
    // the profile requires authorization on AOL/ICQ, else 1.
    void SetAOLPermitMode();
    // Groups across the networks. A group reaches a public network only with its
    // first member, so creating one does nothing here.
    void CreateGroup(const QString& szGroupName);
    // Deletes the group's MSN group when MSN is there and the group has a number.
    void RemoveGroup(const IMGroup& group);
    // Asks the Yahoo gateway, when there is one, to rename the group.
    void RenameGroup(const QString& szOldName, const QString& szNewName);
    // Moves a contact between local groups only (the network side is done):
    // FromGroup " AllGroups " leaves every group but ToGroup.
    void MoveContactLocal(const std::shared_ptr<IMContact>& contact, const QString& FromGroup, const QString& ToGroup);
    // End of the web server's address lookup started at login.
    Q_INVOKABLE void HostResolved(QString Name, quint32 IP);

    // Whether the poll timer runs (tests).
    bool Polling() const { return m_myTimer->Enabled(); }

    // The host name whose lookup HostResolved accepts.
    QString sWebSolver;
    // Initial values of the profile's RequireAuthorization queries; never set here.
    bool bAOLAuth = false, bMSNAuth = false, bYHOAuth = false, bJABAuth = false;
    bool bAOLOnline = false, bMSNOnline = false, bYHOOnline = false, bJABOnline = false;
    QString m_szAOLUserName, m_szMSNUserName, m_szYHOUserName, m_szJABUserName;
    IMUserStatus AOLStatus = IMUserStatusOffline, MSNStatus = IMUserStatusOffline,
                 YHOStatus = IMUserStatusOffline, JABStatus = IMUserStatusOffline;
    QString savedMFN;
    // User name of the last MSN contact added.
    QString LastMSNAdd;
    // The groups known on each network; null while the network is not signed on.
    std::shared_ptr<GroupRegistry> AOLGroups, MSNGroups, YHOGroups, JABGroups;
    // List entries that arrived before sign-on (three fields joined by "|").
    std::shared_ptr<platform::Collection2<QString>> msnCache, aolCache;
    // The gateway objects; empty while a network has none.
    std::shared_ptr<Gatequill> AOL;
    std::shared_ptr<Gatemorrow> MSN;
    std::shared_ptr<Gatebramble> YHO;
    std::shared_ptr<Gatefennel> JAB;
    // Set when a login failed: that gateway is neither polled nor logged out.
    bool bAOLFailed = false, bMSNFailed = false, bYHOFailed = false, bMSNListLoading = false;
    bool bJABClosing = false;

signals:
    void Connected(IMNetworkType NetworkType);
    void ConnectionFailed(IMNetworkType NetworkType, IMErrorCode Reason, QString Description);
    void Disconnected(IMNetworkType NetworkType);

private:
    void myTimer_Timer(int Milliseconds);
    void terminateOne(IMNetworkType network);
    void removeContacts(IMNetworkType network, bool fromMyContacts);
    std::shared_ptr<IMApp> app() const;
    // The Jabber contact of that name among all contacts, or a new one (not listed).
    std::shared_ptr<IMJabberContact> jabberContact(const QString& name, bool* made = nullptr);
    // A roster entry: the contact joins MyContacts, AllContacts and the root group.
    void jabberRosterEntry(const std::shared_ptr<IMJabberContact>& contact, bool makeRoot);
    // A Jabber contact that is not listed yet joins AllContacts only.
    void jabberListAll(const std::shared_ptr<IMJabberContact>& contact);

    GatewayFactories m_factories;

    std::weak_ptr<IMApp> m_app;
    std::unique_ptr<Tickwell::TickTimer> m_myTimer;
    bool m_myTimerReleased = false;
};
