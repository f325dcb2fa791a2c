#pragma once
// The session object: one user's connection to the private network. An
// application creates it (IMApp::create), connects or registers, and receives
// every outcome as one of its events; the session holds the transport, the
// manager of the public networks and the stores of the object model.
//
// Members marked "inside the library" are the ones the other classes of the
// library call; applications use the public face above them.
#include "platform/Collection2.h"
#include "platform/Util.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/IMContact.h"
#include "sdk/model/IMTypes.h"
#include "sdk/model/SessionLink.h"
#include "sdk/session/InternalCommands.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ContactFolders;
class ContactListHandler;
class ContactSearch;
class IMContacts;
class IMFileTransfer;
class IMGroup;
class IMGroups;
class IMIntegrationManager;
class MessageRouter;
class cInternalObject;
class IMSettings;
class IMUserProfile;
class ServerDispatcher;
class SessionFileTransfers;
class SessionTransport;

namespace Tickwell {
class TickTimer;
}

namespace xferhub {
class Xferhub;
}

class IMApp : public QObject, public SessionLink, public std::enable_shared_from_this<IMApp> {
    Q_OBJECT
    Q_PROPERTY(qint32 Build READ Build WRITE setBuild)
    Q_PROPERTY(QString LastErrorMsg READ LastErrorMsg)
    Q_PROPERTY(QString ServerAddress READ ServerAddress WRITE setServerAddress)
    Q_PROPERTY(qint32 Version READ Version)

public:
    using TransportFactory = std::function<std::unique_ptr<SessionTransport>()>;

    static constexpr qint32 kInitialBuild = 1661;
    static constexpr char kVersionText[] = "99";
    static constexpr char kDefaultServerHost[] = "login.yelmir.net";
    static constexpr char kDefaultBackupHost[] = "backup.yelmir.net";
    static constexpr char kDefaultBackupDomain[] = "domain.yelmir.net";
    static constexpr qint32 kTcpPort = 12890;
    static constexpr qint32 kFirewallTimeout = 30;
    static constexpr int kConnModeTcp = 2;
    static constexpr int kInfoDelayMs = 100;

    // A new session; without a factory its transport is the library's own.
    static std::shared_ptr<IMApp> create(TransportFactory factory = {});
    // Release: a logged-on session sends the Offline status and logs out first.
    ~IMApp() override;

    // ---- Public face ----
    qint32 Build() const { return m_build; }
    void setBuild(qint32 value) { m_build = value; }
    // While logged on: the server-stored settings, the profile, the contact lists;
    // otherwise they fail with NotConnected.
    std::shared_ptr<IMSettings> Settings();
    std::shared_ptr<IMUserProfile> ConnectedUserProfile();
    std::shared_ptr<IMContacts> AllContacts();
    std::shared_ptr<IMContacts> MyContacts();
    Q_INVOKABLE IMUserStatus GetStatus(IMNetworkType network = IMNetworkTypePrivate);
    Q_INVOKABLE void SetStatus(IMUserStatus NewStatus, IMNetworkType network = IMNetworkTypePrivate);
    QString LastErrorMsg() const { return m_errors.LastErrorMsg(); }
    Q_INVOKABLE void Connect(const QString& Username, const QString& Password,
                             IMUserStatus ConnectedStatus = IMUserStatusOnline, bool bHighPriority = false);
    Q_INVOKABLE void RegisterAndConnect(const QString& Username, const QString& Password,
                                        IMUserStatus ConnectedStatus = IMUserStatusOnline,
                                        const QString& FirstName = QString(), const QString& LastName = QString(),
                                        const QString& Email = QString(), bool RequireAuthorization = false);
    Q_INVOKABLE void Disconnect();
    QString ServerAddress() const { return m_loginHost; }
    void setServerAddress(const QString& value);
    // Starts the login of a public network from its stored account (IMNetworkTypeAll:
    // of every enabled one) and asks for Status there once it is on; true when a
    // login was started. The outcome arrives as PublicNetworkConnected or
    // PublicNetworkConnectionFailed.
    Q_INVOKABLE bool PublicNetworkConnect(IMNetworkType network, IMContactStatus Status);
    // Ends a public network's login (IMNetworkTypeAll: all four); no event follows.
    Q_INVOKABLE void PublicNetworkDisconnect(IMNetworkType network);
    qint32 Version() const;
    // The own MSN display name; setting it needs MSN online and a name.
    QString MSNDisplayName() const;
    void setMSNDisplayName(const QString& name);
    // While logged on: every group (the root folder's under the empty name);
    // otherwise NotConnected.
    std::shared_ptr<IMGroups> AllGroups();
    // The group of that name (without regard to case), or a new folder.
    Q_INVOKABLE std::shared_ptr<IMGroup> AddGroup(const QString& GroupName);
    // While logged on: the last search results (null before the first).
    std::shared_ptr<IMContacts> SearchResultContacts();
    // Sends the text without its outer blanks, cut to 500 characters; blanks only: nothing.
    Q_INVOKABLE void SearchContacts(const QString& SearchString);
    Q_INVOKABLE void SearchContactsAdvanced(const QString& Username = QString(), const QString& FirstName = QString(),
                                            const QString& LastName = QString(), const QString& Email = QString(),
                                            bool OnlineOnly = false);
    // The outcome arrives as AddContactSuccessful or AddContactFailed (SMS: at once).
    Q_INVOKABLE void AddContact(const QString& Username, IMNetworkType contactType,
                                const QString& GroupName = QString());
    // The application's lower-level door into the session (one per session).
    std::shared_ptr<cInternalObject> InternalObject() const { return m_internalObject; }
    // The application identifier the chat page addresses carry ("&SN="); empty by default.
    QString ApplicationId() const { return m_applicationId; }
    void setApplicationId(const QString& value) { m_applicationId = value; }
    // While logged on: the transfer offered or received under that id, or null;
    // otherwise NotConnected.
    Q_INVOKABLE std::shared_ptr<IMFileTransfer> AllFileTransfers(const QString& ID);

    // ---- Inside the library ----
    ErrorState& Errors() override { return m_errors; }
    IMErrorCode LastError() const { return m_errors.LastError(); }
    void setLastError(IMErrorCode code) { m_errors.setLastError(code); }
    // LastErrorMsg = text, then raises the library's own error number with it.
    [[noreturn]] void RaiseError(const QString& text) { m_errors.RaiseError(text); }

    // The session's packet buffer object (one write and one read cursor).
    Nodrix::Util& U() { return m_U; }
    qint32 UserId() const { return m_userId; }
    // Sends [UserId][cmd][first `Length` bytes of Params] (-1: all) and raises
    // "Snd: <cmd> - <last index>. Time:<ms>".
    void SendCommand(qint16 cmd, const QByteArray& Params, int Length = -1);

    void InitAll();
    void InitCollections();
    void CleanAfterDisconnect();
    // The logged-on flag (what the library reads as the session being connected).
    bool SessionActive() const { return m_loggedOn; }
    void setSessionActive(bool on) { m_loggedOn = on; }
    bool ContactListComplete() const { return m_contactListComplete; }
    void setContactListComplete(bool on) { m_contactListComplete = on; }
    SessionTransport& GetServer() const { return *m_server; }
    QString LoginName() const { return m_username; }
    QString LoginPassword() const { return m_password; }
    QString LoginHost() const { return m_loginHost; }
    QString FileTransferHost() const { return m_fileTransferHost; }
    QString WebServer() const { return m_webServer; }
    quint32 WebServerIP() const { return m_webServerIP; }
    void setWebServerIP(quint32 ip) { m_webServerIP = ip; }
    IMUserStatus RequestedStatus() const { return m_requestedStatus; }
    std::shared_ptr<IMIntegrationManager> IntegrationManager() const { return m_integrationManager; }
    InternalCommands& InternalCommandRegistry() { return m_internalCommands; }
    // The stores themselves, whether logged on or not (may be empty before the first logon).
    std::shared_ptr<IMContacts> AllContactsStore() const { return m_allContacts; }
    std::shared_ptr<IMContacts> MyContactsStore() const { return m_myContacts; }
    std::shared_ptr<IMSettings> SettingsStore() const { return m_settings; }
    std::shared_ptr<IMUserProfile> ProfileStore() const { return m_profile; }
    std::shared_ptr<IMContacts> SearchResultsStore() const { return m_searchResults; }
    // The login data puts a new profile and new settings in place of the old.
    void setProfileStore(std::shared_ptr<IMUserProfile> profile) { m_profile = std::move(profile); }
    void setSettingsStore(std::shared_ptr<IMSettings> settings) { m_settings = std::move(settings); }
    // The display-name stores of public-network contacts (AIM, ICQ, MSN, Yahoo, Jabber);
    // null while absent.
    platform::Collection2<QString>* RenamedStore(int index) const;

    static constexpr int kRenamedStores = 5;

    // Announces a status to the server (command 1021).
    void pSetStatus(qint32 Status);
    // Asks for the contact list (command 1020).
    void RequestContactList();
    // The end of a successful logon: logged on, then the event Connected.
    void RaiseConnected();
    // The handler of every command packet from the server (also called nested).
    void Server_PacketReceived(const QByteArray& data);

    // Feature bits of the server setting "FUNC".
    bool AreCompatAllowed();
    bool AVEnabled();
    bool FTEnabled();
    bool VideoEnabled();

    // Sends a conversation record to the server's log (command 120) when the
    // server setting "REC" exists.
    void SaveToLog(qint16 Kind, qint32 ID, const QString& Username, const QString& What, const QString& Text,
                   quint8 Direction);

    // True when every character is an ASCII letter or digit (the empty name too).
    static bool ValidarNombreUsuario(const QString& Username);

    // Event raisers the other classes call.
    void RaiseMessageReceived(const std::shared_ptr<IMContact>& contact, const QString& Message, bool SentOffline,
                              const QDateTime& SentDate);
    void RaisePublicNetworkContactListCompleted(IMNetworkType network);
    void RaiseIsTypingReceived(const std::shared_ptr<IMContact>& contact, bool IsTyping);
    void RaiseStatusChanged(const std::shared_ptr<IMContact>& contact);
    void RaiseDebugMsg(const QString& Text);
    void RaiseGroupReceived(const QString& GroupName);
    void RaiseContactListCompleted();
    void RaiseContactReceivedToGroup(const std::shared_ptr<IMContact>& contact, const QString& GroupName);
    void RaiseContactReceivedToMyContacts(const std::shared_ptr<IMContact>& contact);
    void RaiseContactReceivedToHisContacts(const std::shared_ptr<IMContact>& contact);
    void RaiseContactRemovedFromMyContacts(const std::shared_ptr<IMContact>& contact);
    void RaiseConnectedToNetwork(IMNetworkType network);
    void RaisePublicNetworkConnectionFailed(IMNetworkType network, IMErrorCode Reason, const QString& Description);
    void RaiseDisconnectedFromNetwork(IMNetworkType network);
    // Queued: every contact queued within kInfoDelayMs of the last one is announced together.
    void RaiseContactInformationUpdated(const std::shared_ptr<IMContact>& contact);
    void RaiseContactAddedToAllContacts(const std::shared_ptr<IMContact>& contact);
    void RaiseGroupRemoved(const QString& GroupName);
    void RaiseAddOk(const std::shared_ptr<IMContact>& contact);
    void RaiseAddFailed(const QString& Username, IMNetworkType contactType);

    // ---- Contact list and folders (inside the library) ----
    // 1201; parent 0 sends nothing; not logged on: NotConnected.
    void AddObject(qint32 parentId, qint16 type, qint32 id, const QString& text);
    // 1202; parent 0 sends nothing.
    void RemoveObject(qint32 parentId, qint16 type, qint32 id);
    // 1203.
    void RenameObject(qint16 type, qint32 id, const QString& text);
    void RenameFolder(const QString& oldName, const QString& newName);
    void RemoveFolder(const QString& GroupName);
    // Forgets the group's name only.
    void RemoveFolderInternal(const QString& GroupName);
    std::shared_ptr<IMGroup> GetGroup(const QString& GroupName) const;
    void AddContactToGroupLocal(const std::shared_ptr<IMContact>& contact, const QString& GroupName);
    void RemoveContactFromGroupLocal(const std::shared_ptr<IMContact>& contact, const QString& GroupName);
    bool IsUserInGroup(IMNetworkType netType, qint32 id, const QString& GroupName) const;
    std::shared_ptr<IMGroups> UserGroupsLocal(const std::shared_ptr<IMContact>& contact) const;
    qint32 PersonasRoot() const;
    ContactFolders& Folders() const { return *m_folders; }
    // A name the user gave a public-network contact (list items 50, 51, 52, 61, 71);
    // gives the network, 0 for any other type.
    IMNetworkType StoredDisplayNameReceived(qint16 ObjectType, qint32 ID, const QString& Name);
    // The first contact of AllContacts on that network whose internal id is ID.
    bool FindContactByInternalId(IMNetworkType network, qint32 ID, std::shared_ptr<IMContact>& contact);

    // ---- Contacts (inside the library) ----
    bool IsUserInMyContacts(const QString& Username, IMNetworkType netType) const;
    // GroupNotFound or ContactNotInGroup raised; otherwise true.
    bool VerifyInGroupOrRaiseError(const std::shared_ptr<IMContact>& contact, const QString& GroupName);
    // The facade AllContacts holds for the contact, or null.
    std::shared_ptr<IMContact> GetIMC(const IMContactInterface& contact) const;
    // The contact objects of AllContacts / MyContacts (need the session logged on).
    std::shared_ptr<IMContactInterface> cAllContacts(const QVariant& UsernameOrID, IMNetworkType netType);
    std::shared_ptr<IMContactInterface> cMyContacts(const QVariant& UsernameOrID, IMNetworkType netType);
    // The user names asked for by AddContact and their group names, until 2220 answers.
    platform::Collection2<QString>& PendingAdditions() { return m_pendingAdditions; }
    void setSearchResults(std::shared_ptr<IMContacts> results) { m_searchResults = std::move(results); }
    // Start procedures of the public networks: the login from the stored account;
    // a network without an enabled account fails (bRaise) or gives false.
    bool ConnectAOL(bool bRaise);
    bool ConnectMSN(bool bRaise);
    bool ConnectYHO(bool bRaise);
    bool ConnectJAB(bool bRaise);
    // The status PublicNetworkConnect asked for on a public network.
    IMUserStatus PublicRequestedStatus(IMNetworkType network) const { return m_publicRequested[requestedIndex(network)]; }
    // Public networks: the contact of that name (found or made) joins the lists and
    // the group through the gateway manager. An MSN name has its blanks made "_" and
    // is cut to 128 characters, in the caller's variable too; the manager makes a
    // new contact of the network's class.
    std::shared_ptr<IMContact> PublicNetworkAddContact(IMNetworkType network, QString& Username,
                                                       const QString& GroupName);

    // ---- Messages (inside the library) ----
    // [destination][channel][kind][data]: 1041 when stored, else 1040.
    void SendMsg(qint32 destination, const QString& channel, qint16 kind, const QByteArray& data,
                 bool storeAndForward);
    // The same with the payload as one serialised value.
    void SendMsgVariant(qint32 destination, const QString& channel, qint16 kind, const QVariant& payload,
                        bool storeAndForward);
    // By user name: 1061 when stored, else 1060.
    void SendMsgVariantByName(const QString& destination, const QString& channel, qint16 kind,
                              const QVariant& payload, bool storeAndForward);
    // A name the user gave this public-network contact, from the display-name store.
    void GetRenamed(IMContactInterface& contact);
    // Stores the contact's display name on the server (updated when known) and in
    // the display-name store of its network; without stores (logged off) it fails.
    void SetRenamed(IMContactInterface& contact);
    // A message from a public-network contact: its typing ends, MessageReceived;
    // failures go to the reporter (the caller is a gateway's event).
    void iIntegrationManager_MsgReceived(IMContactInterface& contact, const QString& Text);
    // AuthorizationRequestReceived when the profile requires authorization on the
    // contact's network; else the request is granted at once.
    void RaiseAuthorizationRequest(IMContactInterface& contact);
    // Stores the contact's typing flag and raises IsTypingReceived when it changed.
    void SetContactTyping(IMContactInterface& contact, bool IsTyping);
    // Commands 2230, 2231, 2301, 2302 (ignored) and 2304 (an SMS received).
    void SMSPacketReceived(qint16 cmd, const QByteArray& params);
    MessageRouter& Messages() const { return *m_messages; }
    ContactSearch& Search() const { return *m_search; }
    ContactListHandler& ContactList() const { return *m_contactList; }

    // ---- File transfers (inside the library) ----
    SessionFileTransfers& FileTransfers() const { return *m_fileTransfers; }
    // Every offer made or received, under its transfer id.
    platform::Collection2<std::shared_ptr<IMFileTransfer>>& AllFT();
    // The session's transfer manager, made and started on first use.
    xferhub::Xferhub& FTMngr();
    // A file offer to a contact of a public network, through the server's relay (1401).
    std::shared_ptr<IMFileTransfer> StartFT(const QString& FilePath, const std::shared_ptr<IMContact>& contact);
    void RaiseFileTransferCompleted(const std::shared_ptr<IMContact>& contact,
                                    const std::shared_ptr<IMFileTransfer>& transfer);
    void RaiseFileTransferError(const std::shared_ptr<IMContact>& contact,
                                const std::shared_ptr<IMFileTransfer>& transfer);
    // FileTransferFailed with the transfer's ParentContact.
    void RaiseFileTransferFailed(const std::shared_ptr<IMFileTransfer>& transfer);

signals:
    void Connected();
    void MessageReceived(std::shared_ptr<IMContact> contact, QString Message, bool SentOffline, QDateTime SentDate);
    void DataReceived(std::shared_ptr<IMContact> contact, QString Name, QVariant Data, bool SentOffline,
                      QDateTime SentDate);
    void PublicNetworkContactListCompleted(IMNetworkType network);
    void FileTransferRequestReceived(std::shared_ptr<IMContact> contact, std::shared_ptr<IMFileTransfer> FileTransfer);
    void FileTransferRequestAccepted(std::shared_ptr<IMContact> contact, std::shared_ptr<IMFileTransfer> FileTransfer);
    void FileTransferFailed(std::shared_ptr<IMContact> contact, std::shared_ptr<IMFileTransfer> FileTransfer);
    void FileTransferRequestDenied(std::shared_ptr<IMContact> contact, std::shared_ptr<IMFileTransfer> FileTransfer);
    void FileTransferCompleted(std::shared_ptr<IMContact> contact, std::shared_ptr<IMFileTransfer> FileTransfer);
    void FileTransferCanceled(std::shared_ptr<IMContact> contact, std::shared_ptr<IMFileTransfer> FileTransfer);
    void IsTypingReceived(std::shared_ptr<IMContact> contact, bool IsTyping);
    void StatusChanged(std::shared_ptr<IMContact> contact);
    void DebugMsg(QString DebugText);
    void SearchCompleted();
    void GroupReceived(QString GroupName);
    void ContactListCompleted();
    void ContactReceivedToGroup(std::shared_ptr<IMContact> contact, QString GroupName);
    void ContactReceivedToMyContacts(std::shared_ptr<IMContact> contact);
    void ContactReceivedToHisContacts(std::shared_ptr<IMContact> contact);
    void ContactRemovedFromMyContacts(std::shared_ptr<IMContact> contact);
    void ContactRemovedFromHisContacts(std::shared_ptr<IMContact> contact);
    void VideoChatRequestReceived(std::shared_ptr<IMContact> contact, QString url);
    void VoiceChatRequestReceived(std::shared_ptr<IMContact> contact, QString url);
    void AddContactSuccessful(std::shared_ptr<IMContact> contact);
    void AddContactFailed(QString Username, IMNetworkType contactType);
    void ConnectionLost(IMErrorCode Reason);
    void ConnectionFailed(IMErrorCode Reason, QString Description);
    void ServerMessage(QString Title, QString Message);
    void ServerMessageAdvanced(QString Title, QString Message, QString BtnText_1, QString BtnURL_1,
                               QString BtnText_2, QString BtnURL_2, QString BtnText_3, QString BtnURL_3);
    void ServerURL(QString url);
    void PublicNetworkConnected(IMNetworkType network);
    void PublicNetworkConnectionFailed(IMNetworkType network, IMErrorCode Reason, QString Description);
    void PublicNetworkLostConnection(IMNetworkType network);
    void MessageAckReceived(std::shared_ptr<IMContact> contact);
    void ContactInformationUpdated(std::shared_ptr<IMContact> contact);
    void InternalCommandReceived(qint16 cmd, QByteArray Params);
    void AuthorizationRequestReceived(std::shared_ptr<IMContact> contact);

private:
    explicit IMApp(TransportFactory factory);

    [[noreturn]] void fail(void (ErrorState::*setter)());
    bool featureBit(quint32 mask);
    void endSessionOffline();
    void releaseStores();
    // A new transport object in place of the current one, which is dropped later
    // (it may be the sender of the event being handled).
    void replaceServer();
    void attachServer();
    void startLogin(const QByteArray& createData);
    std::shared_ptr<IMIntegrationManager> requireManager() const;
    void retire(std::shared_ptr<void> object);
    void dropRetired();
    void tmrInfo_Timer(int Milliseconds);
    static size_t requestedIndex(IMNetworkType network);
    bool startPublicLogin(IMNetworkType network, bool bRaise);
    void attachManager(IMIntegrationManager& manager);
    void iIntegrationManager_Connected(IMNetworkType NetworkType);
    void iIntegrationManager_ConnectionFailed(IMNetworkType NetworkType, IMErrorCode Reason, const QString& Description);
    void iIntegrationManager_Disconnected(IMNetworkType NetworkType);

    void Server_LostConnection();
    void Server_LoginFailed();
    void Server_LoginOK(qint32 UserID, quint32 LocalIP, const QString& WebServer);
    void Server_LoginCmd(const QByteArray& Packet);
    void Server_DebugString(const QString& dbgstr);

    TransportFactory m_factory;
    qint32 m_build = kInitialBuild;
    QString m_tcpServer;
    QString m_tcpBackupServer;
    QString m_loginHost;
    QString m_backupDomain;
    QString m_fileTransferHost;
    QString m_username;
    QString m_password;
    Nodrix::Util m_U;
    qint32 m_userId = 0;
    QString m_webServer;
    quint32 m_webServerIP = 0;
    bool m_loggedOn = false;
    bool m_contactListComplete = false;
    IMUserStatus m_requestedStatus = IMUserStatusOffline;
    // Requested statuses of MSN, AOL/ICQ, Yahoo and Jabber.
    std::array<IMUserStatus, 4> m_publicRequested{};

    std::shared_ptr<IMSettings> m_settings;
    std::shared_ptr<IMUserProfile> m_profile;
    std::shared_ptr<IMContacts> m_allContacts;
    std::shared_ptr<IMContacts> m_myContacts;
    std::shared_ptr<IMContacts> m_searchResults;
    platform::Collection2<QString> m_pendingAdditions;
    std::unique_ptr<ContactFolders> m_folders;
    std::unique_ptr<ContactListHandler> m_contactList;
    std::unique_ptr<MessageRouter> m_messages;
    std::unique_ptr<ContactSearch> m_search;
    std::unique_ptr<SessionFileTransfers> m_fileTransfers;
    std::shared_ptr<cInternalObject> m_internalObject;
    QString m_applicationId;
    std::array<std::unique_ptr<platform::Collection2<QString>>, kRenamedStores> m_renamed;

    std::optional<QList<std::shared_ptr<IMContact>>> m_infoQueue;
    std::unique_ptr<Tickwell::TickTimer> m_tmrInfo;

    ErrorState m_errors;
    InternalCommands m_internalCommands;
    std::unique_ptr<ServerDispatcher> m_dispatcher;
    std::shared_ptr<SessionTransport> m_server;
    std::shared_ptr<IMIntegrationManager> m_integrationManager;
    std::vector<std::shared_ptr<void>> m_retired;
};
