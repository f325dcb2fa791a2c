#pragma once
// The session's manager of the public networks (AOL/ICQ, MSN, Yahoo, Jabber): it
// holds one gateway object per signed-on network, drives them from one poll
// timer, keeps the user's own status on each and passes their news to the
// session. A session makes a new manager at every logon and drops it after
// CleanUp.
#include "platform/TickTimer.h"
#include "sdk/model/IMTypes.h"

#include <QObject>
#include <QString>

#include <memory>

class Gatebramble;
class Gatefennel;
class Gatemorrow;
class Gatequill;
class IMApp;
class IMContact;
class IMGroup;

class IMIntegrationManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollMs = 100;
    static constexpr qint32 kPermitAuthorized = 5;
    static constexpr qint32 kPermitAll = 1;

    IMIntegrationManager();
    // Ends every gateway still held (CleanUp); failures go to the reporter.
    ~IMIntegrationManager() override;

    // The owning session (held weakly: the session owns the manager).
    void setParentApp(const std::shared_ptr<IMApp>& app);
    std::shared_ptr<IMApp> MyApp() const { return m_app.lock(); }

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
    // After a network was lost: its contacts leave AllContacts (MyContacts keeps them).
    void CleanContacts(IMNetworkType network);
    // Removes every contact of a network from AllContacts and MyContacts.
    void CleanNetwork(IMNetworkType network);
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

    std::weak_ptr<IMApp> m_app;
    std::unique_ptr<Tickwell::TickTimer> m_myTimer;
    bool m_myTimerReleased = false;
};
