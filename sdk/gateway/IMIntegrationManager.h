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
class PublicNetworkContact;
class StrangerContacts;

class IMIntegrationManager : public QObject, public std::enable_shared_from_this<IMIntegrationManager> {
    Q_OBJECT

public:
    static constexpr int kPollMs = 100;
    static constexpr qint32 kPermitAuthorized = 5;
    static constexpr qint32 kPermitAll = 1;
    static constexpr qint32 kMsnNameLength = 128;
    // The AOL/ICQ server groups of the local root group: where an add puts a
    // buddy, and where a move to the root puts it on an ICQ account.
    static constexpr char kAolRootGroup[] = "People";
    static constexpr char kIcqRootGroup[] = "Contact List";
    // The MSN list is placed this many entries a tick.
    static constexpr int kMsnBatch = 10;

    using GroupRegistry = platform::Collection2<std::shared_ptr<IMGroup>>;
    // How the manager makes each network's gateway; a network without a maker
    // gets the gateways library's component (tests put scripted ones here).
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
    // A member of a group the session has already dropped (a folder under
    // removal) leaves it on its network and locally, then MyContacts when no
    // group holds it any more.
    void RemoveFromRemovedGroup(const std::shared_ptr<IMContact>& contact, IMGroup& group);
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
    // Events of the AOL/ICQ gateway. User names lose their blanks in the list,
    // message, presence and typing events. A received text marked HTML (every
    // AIM sender's) is converted to text; a plain one (ICQ to ICQ) keeps its characters.
    void AOL_AddToListAndGroup2(const QString& szUsername, const QString& szNickName, const QString& szGroupName);
    void AOL_AOLError(qint32 iErrorCode);
    void AOL_FileTransferReceived(const QString& szUser, const QString& szFileName, qint32 iFileSize,
                                  const QString& szFileId);
    void AOL_GotICQICQInfo(const QString& uin, const QString& allinfo);
    void AOL_GotICQInfo(const QString& szUsername, const QString& szRealname);
    void AOL_IMReceived(const QString& szUsername, const QString& szHTTPMsg, bool HTML = true);
    void AOL_LostConnection();
    void AOL_Online();
    void AOL_UserStatus2(const QString& szUser, qint32 bOnline, qint32 iIdle, const QString& szDisplayName);
    void AOL_UserTyping(const QString& szUser, qint32 iTyping);
    // One buddy of the server list into the local list and group.
    void AddUserToFolderAOL(const QString& szUsername, const QString& szNickName, const QString& szGroupName);

    // Events of the Yahoo gateway.
    void YHO_AddRequest(const QString& szWho, const QString& szMsg, qint32 reqId);
    void YHO_YHOAddToFL(const QString& szUser, const QString& szGroupName, const QString& szRealname);
    void YHO_YHOContactListDone();
    void YHO_YHOError(const QString& szError);
    void YHO_YHOExtraInfoReceived(const QString& szUser, const QString& szExtraInfo);
    void YHO_YHOIMReceived(const QString& szUsername, const QString& szMsg, bool HTML = true);
    void YHO_YHOLostConnection();
    void YHO_YHOOnline();
    void YHO_YHOUserStatus(const QString& szUser, qint32 iStatus, const QString& szStatusMsg);
    void YHO_YHOUserTyping(const QString& szUser, qint32 iTyping);

    // Events of the MSN gateway. A received text reaches the application as
    // MSN sent it (plain text); only its log copy is converted from markup.
    void MSN_AuthorizationRequest(const QString& szUsername);
    void MSN_FileTransferReceived(const QString& szUser, const QString& szFileName, qint32 iFileSize,
                                  const QString& szFileId);
    void MSN_MSNAddGroup(const QString& GroupName, const QString& groupIndex);
    void MSN_MSNAddToAL(const QString& szUser, const QString& szFriendlyUser);
    void MSN_MSNAddToFL2(const QString& szUser, const QString& szFriendlyUser, const QString& szGroup);
    void MSN_MSNError(const QString& szError);
    void MSN_MSNIMReceived(const QString& szUsername, const QString& szMsg);
    void MSN_MSNLostConnection();
    void MSN_MSNNoPassport();
    void MSN_MSNOnline();
    void MSN_MSNTyping(const QString& szUsername);
    void MSN_MSNUserStatus2(const QString& szUser, qint32 iStatus, const QString& szUserFriendlyName);
    void MSN_MyFriendlyNameReceived(const QString& szStoredFriendlyName);
    // One forward-list entry into the local list and group, or the server's
    // confirmation of an add in progress.
    void AddUserToFolderMSN(const QString& user, const QString& friendlyName, const QString& groupNumber,
                            const QString& status);
    // The MSN code of a contact's presence as a contact status.
    static IMContactStatus MSNContactStatus(qint32 code);
    // The Yahoo code of a contact's presence as a contact status.
    static IMContactStatus YHOContactStatus(qint32 code);
    // Whether the queued MSN list is being placed (the MSN gateway is not polled meanwhile).
    bool MsnListDraining() const;
    // One tick of the MSN list's placement: up to kMsnBatch queued entries.
    void cacheTimer_Timer(int Milliseconds);

    // A new contact object of a public network for the application's add (user
    // and display name set; MSN: blanks as "_", cut to 128 characters, the wanted
    // group noted, " - " for none); null for any other network.
    std::shared_ptr<IMContactInterface> NewContact(IMNetworkType network, const QString& Username,
                                                   const QString& GroupName);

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
    // List entries that arrived before sign-on (three fields joined by "|"; the
    // MSN queue keyed by user and group, so a second membership is kept, and
    // given a fourth field, the status, by presence news).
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
    void stopCacheTimer();
    // Runs one step of an event handler: a failure goes to the reporter under the
    // handler's name and the handler goes on.
    template <typename F>
    static void guard(const char* handler, F&& step) {
        try {
            step();
        } catch (...) {
            reportHandlerFailure(handler);
        }
    }
    static void reportHandlerFailure(const char* handler);
    // As guard, for the handlers whose report names the line of the step that
    // failed ("<handler> - <line>"); `described` adds CR LF and the failure's text.
    template <typename F>
    static void guardAt(const char* handler, int line, bool described, F&& step) {
        try {
            step();
        } catch (...) {
            reportHandlerFailureAt(handler, line, described);
        }
    }
    static void reportHandlerFailureAt(const char* handler, int line, bool described);
    // The contact of that network and name among all contacts, or a new one (with
    // that display name) in AllContacts only, its stored rename applied.
    std::shared_ptr<PublicNetworkContact> knownOrStranger(IMNetworkType network, const QString& name,
                                                          const QString& displayName, bool* made = nullptr);
    std::shared_ptr<PublicNetworkContact> makeContact(IMNetworkType network, const QString& name);
    // A message or request came from this contact; `made`: its contact was just
    // added to AllContacts for it. Keeps the strangers within their bound.
    void heardFrom(IMNetworkType network, const QString& name, bool made);
    // The contact of that network and name in a list, when it is one of ours.
    template <typename C>
    std::shared_ptr<C> listedContact(const QString& name, IMNetworkType network, bool mineOnly = false);
    void terminateOne(IMNetworkType network);
    void removeContacts(IMNetworkType network, bool fromMyContacts);
    std::shared_ptr<IMApp> app() const;
    // The contact leaves the local group and that group on its network.
    void leaveGroup(const std::shared_ptr<IMContact>& contact, IMGroup& local);
    // The Jabber contact of that name among all contacts, or a new one (not listed).
    std::shared_ptr<IMJabberContact> jabberContact(const QString& name, bool* made = nullptr);
    // A roster entry: the contact joins MyContacts, AllContacts and the root group.
    void jabberRosterEntry(const std::shared_ptr<IMJabberContact>& contact, bool makeRoot);
    // A Jabber contact that is not listed yet joins AllContacts only.
    void jabberListAll(const std::shared_ptr<IMJabberContact>& contact);

    GatewayFactories m_factories;

    std::weak_ptr<IMApp> m_app;
    std::unique_ptr<Tickwell::TickTimer> m_myTimer;
    std::unique_ptr<Tickwell::TickTimer> cacheTimer;
    bool m_myTimerReleased = false;
    std::unique_ptr<StrangerContacts> m_strangers;
};
