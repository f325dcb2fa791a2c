/*
 * Runs one session with the private network and the public networks joined to it. A transport
 * object made by the factory carries packets, and an integration manager holds the public-network
 * clients. Helper objects for folders, contact list, messages, search, file transfers and dispatch
 * each work through a reference back to this object. Connect or RegisterAndConnect resets the
 * state through InitAll and starts the logon; the transport's signals then drive the Server_
 * handlers, and m_loggedOn turns true only in RaiseConnected. Objects that may still be on the
 * call stack are retired and dropped later by a queued call instead of being destroyed at once.
 */
#include "IMApp.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/TickTimer.h"
#include "sdk/gateway/Gatemorrow.h"
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/model/IMSetting.h"
#include "sdk/model/IMSettings.h"
#include "sdk/model/IMUserProfile.h"
#include "sdk/model/WinInet.h"
#include "sdk/model/cInternalObject.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/session/ContactFolders.h"
#include "sdk/session/ContactListHandler.h"
#include "sdk/session/ContactSearch.h"
#include "sdk/codec/CreateData.h"
#include "sdk/codec/FieldText.h"
#include "sdk/session/IMFileTransfer.h"
#include "sdk/codec/LogRecord.h"
#include "sdk/codec/LoginRefusal.h"
#include "sdk/codec/MessageParams.h"
#include "sdk/session/MessageRouter.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/session/ServerDispatcher.h"
#include "sdk/session/SessionFileTransfers.h"
#include "sdk/session/SessionTransport.h"
#include "sdk/codec/StatusParams.h"
#include "sdk/session/VoSecurityLink.h"

#include <QMetaObject>

#include <limits>

namespace {

// Error numbers given to the library's errors: 6 for a value too large for 16 bits, 13 for a value
// of the wrong type.
constexpr int kErrOverflow = 6;
constexpr int kErrTypeMismatch = 13;
// Bits of the first 32-bit number in the "FUNC" setting, tested by featureBit.
constexpr quint32 kCompatBit = 0x1;
constexpr quint32 kVoiceBit = 0x40;
constexpr quint32 kFileTransferBit = 0x80;
constexpr quint32 kVideoBit = 0x100;
constexpr char kHttpPrefix[] = "http://";
constexpr char kFeatureSetting[] = "FUNC";
constexpr char kLogSetting[] = "REC";
// Seed of the CRC-32 that turns a public-network username into the 32-bit id of its display-name
// object.
constexpr qint32 kCrcSeed = -1;

// Statuses travel as 16-bit numbers. A status of 40000, for example, fails here and the caller
// throws overflow.
bool fitsInt16(qint64 v) {
    return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max();
}

platform::Error overflow() {
    return platform::Error(kErrOverflow, QStringLiteral("Overflow"), QString::fromLatin1(Globals::kLibraryName));
}

}  // namespace

// The internal object's parent is the owning shared_ptr, which only exists once the constructor
// has returned, so it is set here.
std::shared_ptr<IMApp> IMApp::create(TransportFactory factory) {
    std::shared_ptr<IMApp> app(new IMApp(std::move(factory)));
    app->m_internalObject->setParent(app);
    return app;
}

// Without a factory, every transport is a VoSecurityLink, both the first one and each replacement
// made by replaceServer.
IMApp::IMApp(TransportFactory factory)
    : m_factory(factory ? std::move(factory) : TransportFactory([] { return std::make_unique<VoSecurityLink>(); })),
      m_pendingAdditions(Globals::CollectionReporter()),
      m_folders(std::make_unique<ContactFolders>(*this)),
      m_contactList(std::make_unique<ContactListHandler>(*this)),
      m_messages(std::make_unique<MessageRouter>(*this)),
      m_search(std::make_unique<ContactSearch>(*this)),
      m_fileTransfers(std::make_unique<SessionFileTransfers>(*this)),
      m_internalObject(std::make_shared<cInternalObject>()),
      m_dispatcher(std::make_unique<ServerDispatcher>(*this)) {
    // Every host starts at the default, and setServerAddress later overwrites all of them
    // together.
    m_tcpServer = m_loginHost = m_fileTransferHost = QString::fromLatin1(kDefaultServerHost);
    m_tcpBackupServer = QString::fromLatin1(kDefaultBackupHost);
    m_backupDomain = QString::fromLatin1(kDefaultBackupDomain);
    // The transport is made and wired before its net path is set. The CRC table is built before
    // any username is hashed.
    m_server = m_factory();
    attachServer();
    m_server->SetNetPath(platform::libraryFolder());
    Crc32::BuildTable(Crc32::kPolynomial);
}

IMApp::~IMApp() {
    // A live session is ended before the members go. Failures are only reported, so no exception
    // leaves the destructor.
    if (m_loggedOn) {
        try {
            Disconnect();
        } catch (...) {
            KELMORA_REPORT("IMApp.Class_Terminate");
        }
    }
    // The transport is detached before release, so no signal from it reaches this object while it
    // is being destroyed.
    if (m_server) m_server->disconnect(this);
    m_server.reset();
    if (m_integrationManager) {
        try {
            m_integrationManager->CleanUp();
        } catch (...) {
            KELMORA_REPORT("IMApp.Class_Terminate");
        }
        m_integrationManager.reset();
    }
    // The transfers go before the manager, whose Terminate ends the session's part in the library.
    m_fileTransfers->Release();
    // Done last, so every object still waiting for the queued dropRetired is released with the
    // session.
    m_retired.clear();
}

void IMApp::fail(void (ErrorState::*setter)()) { m_errors.Fail(setter); }

// ---- Transport object ----

void IMApp::attachServer() {
    // Each transport signal has one handler here. replaceServer calls this again for every new
    // transport object.
    SessionTransport* s = m_server.get();
    connect(s, &SessionTransport::PacketReceived, this, &IMApp::Server_PacketReceived);
    connect(s, &SessionTransport::LostConnection, this, &IMApp::Server_LostConnection);
    connect(s, &SessionTransport::LoginFailed, this, &IMApp::Server_LoginFailed);
    connect(s, &SessionTransport::LoginOK, this, &IMApp::Server_LoginOK);
    connect(s, &SessionTransport::LoginCmd, this, &IMApp::Server_LoginCmd);
    connect(s, &SessionTransport::DebugString, this, &IMApp::Server_DebugString);
}

void IMApp::replaceServer() {
    // The old object is cut off from this object's slots, so its late events are ignored. It is
    // retired instead of destroyed because this may be running inside one of its own signals.
    m_server->disconnect(this);
    retire(std::move(m_server));
    m_server = m_factory();
    attachServer();
    // The new object reads the server key from the same folder as the first one.
    m_server->SetNetPath(platform::libraryFolder());
}

void IMApp::retire(std::shared_ptr<void> object) {
    // A null object is ignored. Only the first object of a batch queues dropRetired: retiring A
    // and then B before the event loop runs gives one queued call that drops both.
    if (!object) return;
    m_retired.push_back(std::move(object));
    if (m_retired.size() == 1)
        QMetaObject::invokeMethod(this, &IMApp::dropRetired, Qt::QueuedConnection);
}

void IMApp::dropRetired() {
    // Swapped out first so the vector is already empty while the objects die. An object retired by
    // one of those destructors starts a new batch and queues its own call.
    std::vector<std::shared_ptr<void>> dropped;
    dropped.swap(m_retired);
}

std::shared_ptr<IMIntegrationManager> IMApp::requireManager() const {
    // No manager exists before the first InitAll, or after CleanAfterDisconnect has retired it.
    if (!m_integrationManager) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return m_integrationManager;
}

// ---- Public face ----

std::shared_ptr<IMSettings> IMApp::Settings() {
    try {
        // These four getters hand back the stored object only once the session has been announced
        // as connected through RaiseConnected.
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        return m_settings;
    }
    KELMORA_PASS_ON("IMApp.Settings(Get)")
}

std::shared_ptr<IMUserProfile> IMApp::ConnectedUserProfile() {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        return m_profile;
    }
    KELMORA_PASS_ON("IMApp.ConnectedUserProfile(Get)")
}

std::shared_ptr<IMContacts> IMApp::AllContacts() {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        return m_allContacts;
    }
    KELMORA_PASS_ON("IMApp.AllContacts(Get)")
}

std::shared_ptr<IMContacts> IMApp::MyContacts() {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        return m_myContacts;
    }
    KELMORA_PASS_ON("IMApp.MyContacts(Get)")
}

void IMApp::setServerAddress(const QString& value) {
    try {
        // A value of only spaces counts as empty. One accepted value becomes every host, including
        // the backup server and the backup domain.
        if (FieldText::trimSpaces(value).isEmpty()) fail(&ErrorState::ErrorInvalidCall);
        m_tcpServer = m_tcpBackupServer = m_loginHost = m_backupDomain = m_fileTransferHost = value;
    }
    KELMORA_PASS_ON("IMApp.ServerAddress(Let)")
}

qint32 IMApp::Version() const {
    try {
        bool ok = false;
        // kVersionText must be a plain decimal number; anything else throws error 13.
        const qint32 v = QString::fromLatin1(kVersionText).toInt(&ok);
        if (!ok) throw Globals::RuntimeError(kErrTypeMismatch);
        return v;
    }
    KELMORA_PASS_ON("IMApp.Version(Get)")
}

// Throws straight from requireManager, without the wrapper most public members use.
QString IMApp::MSNDisplayName() const { return requireManager()->savedMFN; }

void IMApp::setMSNDisplayName(const QString& name) {
    const std::shared_ptr<IMIntegrationManager> manager = requireManager();
    // The name is kept in the manager even when no MSN client object exists, and is only passed on
    // when one does.
    if (!manager->bMSNOnline) fail(&ErrorState::ErrorNotConnected);
    if (name.isEmpty()) fail(&ErrorState::ErrorInvalidCall);
    manager->savedMFN = name;
    if (manager->MSN) manager->MSN->SetFriendlyName(manager->m_szMSNUserName, name);
}

void IMApp::PublicNetworkDisconnect(IMNetworkType network) {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        // The private network is left only through Disconnect or SetStatus, never through this
        // call.
        if (network == IMNetworkTypePrivate) fail(&ErrorState::ErrorInvalidCall);
        requireManager()->TerminateManager(network);
    }
    KELMORA_PASS_ON("IMApp.PublicNetworkDisconnect")
}

// ---- Logging on ----

bool IMApp::ValidarNombreUsuario(const QString& Username) {
    // Only ASCII letters and digits pass: "ana99" is valid, while "ana_99" or "añ" are not. An
    // empty name passes, so callers check for emptiness themselves.
    bool valid = true;
    for (const QChar c : Username) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        const bool digit = u >= u'0' && u <= u'9';
        if (!letter && !digit) valid = false;
    }
    return valid;
}

void IMApp::Connect(const QString& Username, const QString& Password, IMUserStatus ConnectedStatus,
                    bool bHighPriority) {
    try {
        {
            // Scoped so the connection probe is released before the logon starts.
            WinInet connection;
            connection.Refresh();
            if (!connection.IsConnected()) fail(&ErrorState::ErrorNetwork);
        }
        // Arguments are checked before a live session is touched.
        if (Username.isEmpty() || Password.isEmpty()) fail(&ErrorState::ErrorInvalidCall);
        // The status must fit 16 bits before any live session is ended.
        if (!fitsInt16(ConnectedStatus)) throw overflow();
        // A live session is ended first. The five display-name stores are then replaced with empty
        // ones, which RenamedStore serves until CleanAfterDisconnect drops them.
        if (m_loggedOn) Disconnect();
        for (auto& store : m_renamed)
            store = std::make_unique<platform::Collection2<QString>>(Globals::CollectionReporter());
        InitAll();
        m_username = Username;
        m_password = Password;
        m_loggedOn = false;
        RaiseDebugMsg(bHighPriority ? QStringLiteral("HP Login") : QStringLiteral("LP Login"));
        const QByteArray block = CreateData::logon(bHighPriority);
        // From here on, GetStatus reports this value for the private network, before the server
        // has confirmed anything.
        m_requestedStatus = ConnectedStatus;
        startLogin(block);
    }
    KELMORA_PASS_ON("IMApp.Connect")
}

void IMApp::RegisterAndConnect(const QString& Username, const QString& Password, IMUserStatus ConnectedStatus,
                               const QString& FirstName, const QString& LastName, const QString& Email,
                               bool RequireAuthorization) {
    try {
        const QChar space = QLatin1Char(' ');
        // A space anywhere in the name or password refuses the account. After that, the name must
        // be non-empty and made of letters and digits, and the password must be non-empty.
        if (Username.contains(space) || Password.contains(space)) fail(&ErrorState::ErrorInvalidCall);
        if (Username.isEmpty()) fail(&ErrorState::ErrorInvalidCall);
        if (!ValidarNombreUsuario(Username)) fail(&ErrorState::ErrorInvalidCall);
        if (Password.isEmpty()) fail(&ErrorState::ErrorInvalidCall);
        if (!fitsInt16(ConnectedStatus)) throw overflow();
        InitAll();
        // Kept only once the account passed every check, so a refused call leaves
        // a live session's own name and password alone.
        m_username = Username;
        m_password = Password;
        // The logon block carries the new account's details, so startLogin registers the account
        // and logs on in one step.
        const QByteArray block = CreateData::newAccount(FirstName, LastName, Username, Email, RequireAuthorization);
        m_requestedStatus = ConnectedStatus;
        startLogin(block);
    }
    KELMORA_PASS_ON("IMApp.RegisterAndConnect")
}

void IMApp::startLogin(const QByteArray& createData) {
    // Hosts are trimmed of spaces only as they are handed over; the stored values keep their
    // spaces. Port, firewall timeout and TCP mode are fixed constants.
    m_server->setTCPSERVER(FieldText::trimSpaces(m_tcpServer));
    m_server->setTCPBACKUPSERVER(FieldText::trimSpaces(m_tcpBackupServer));
    m_server->setTCPPORT(kTcpPort);
    m_server->setFirewallTimeout(kFirewallTimeout);
    m_server->Login5(m_username, m_password, m_loginHost, m_backupDomain, m_build, kConnModeTcp, createData);
}

// ---- Life cycle ----

void IMApp::InitAll() {
    try {
        // Any live session is ended before the state it uses is replaced.
        if (m_loggedOn) Disconnect();
        m_contactListComplete = false;
        m_loggedOn = false;
        if (m_integrationManager) {
            IMIntegrationManager& old = *m_integrationManager;
            // Each public-network client that exists is terminated, and then all four pointers are
            // dropped.
            if (old.AOL) old.TerminateManager(IMNetworkTypeAOLICQ);
            if (old.MSN) old.TerminateManager(IMNetworkTypeMSN);
            if (old.JAB) old.TerminateManager(IMNetworkTypeJabber);
            if (old.YHO) old.TerminateManager(IMNetworkTypeYHO);
            old.AOL.reset();
            old.MSN.reset();
            old.JAB.reset();
            old.YHO.reset();
            // The old manager may be the sender of the event being handled.
            old.setParentApp(nullptr);
            retire(std::move(m_integrationManager));
        }
        // The new manager points back through shared_from_this, which needs this object to be
        // owned by a shared_ptr, as create arranges.
        m_integrationManager = std::make_shared<IMIntegrationManager>();
        m_integrationManager->setParentApp(shared_from_this());
        InitCollections();
    }
    KELMORA_PASS_ON("IMApp.InitAll")
}

void IMApp::InitCollections() {
    try {
        // Empty while the session is being released.
        const std::shared_ptr<IMApp> self = weak_from_this().lock();
        // Both contact collections are new objects, so a reference the application kept to an old
        // one sees none of the new session's contacts.
        m_allContacts = std::make_shared<IMContacts>();
        if (self) m_allContacts->setParentApp(self);
        m_myContacts = std::make_shared<IMContacts>();
        if (self) m_myContacts->setParentApp(self);
        // The unknown senders, the file-transfer store and the folders start empty with each new
        // set of collections.
        m_messages->ResetUnknownSenders();
        m_fileTransfers->ResetStore();
        m_folders->Reset();
    }
    KELMORA_PASS_ON("IMApp.InitCollections")
}

void IMApp::releaseStores() {
    // Settings and profile stay null until a new session fills them. Search results are dropped
    // only here.
    m_settings.reset();
    m_profile.reset();
    m_allContacts.reset();
    m_myContacts.reset();
    m_searchResults.reset();
}

void IMApp::CleanAfterDisconnect() {
    try {
        // The logout is posted first. The stores are then dropped and rebuilt empty, so the
        // helpers find fresh collections.
        m_server->PostLogout();
        m_loggedOn = false;
        releaseStores();
        InitCollections();
        if (m_integrationManager) {
            m_integrationManager->CleanUp();
            m_integrationManager->setParentApp(nullptr);
            // Retired instead of destroyed, since its own handler may be what is running.
            // requireManager throws from now until InitAll makes a new manager.
            retire(std::move(m_integrationManager));
        }
        m_requestedStatus = IMUserStatusOffline;
        // After this, RenamedStore returns null for every index until Connect makes new stores.
        for (auto& store : m_renamed) store.reset();
    }
    KELMORA_PASS_ON("IMApp.CleanAfterDisconnect")
}

void IMApp::Disconnect() {
    try {
        // When logged on, the Offline status is sent and SetStatus ends the session. Otherwise (no
        // session, or a logon still pending) the transport is swapped for a new one, so events
        // from the old attempt no longer arrive.
        if (m_loggedOn)
            SetStatus(IMUserStatusOffline, IMNetworkTypePrivate);
        else
            replaceServer();
    }
    KELMORA_PASS_ON("IMApp.Disconnect")
}

platform::Collection2<QString>* IMApp::RenamedStore(int index) const {
    // An index outside 0 to kRenamedStores - 1, such as the -1 from renamedStoreOf, or a store
    // that was already dropped, gives null.
    return index >= 0 && index < kRenamedStores ? m_renamed[size_t(index)].get() : nullptr;
}

// ---- Sending ----

void IMApp::SendCommand(qint16 cmd, const QByteArray& Params, int Length) {
    const QByteArray packet = CommandPacket::build(m_userId, cmd, Params, Length);
    // The local copy keeps the transport alive for this call, even if a handler it triggers
    // replaces m_server.
    const std::shared_ptr<SessionTransport> server = m_server;
    const qint32 before = platform::Clock::tickCount();
    server->SendPacket(packet);
    // Subtracting as unsigned keeps the time right when the tick counter wraps. A start of
    // 2147483600 and an end of -2147483596 give 100.
    const qint32 took = qint32(quint32(platform::Clock::tickCount()) - quint32(before));
    RaiseDebugMsg(QStringLiteral("Snd: ") + QString::number(cmd) + QStringLiteral(" - ") +
                  QString::number(packet.size() - 1) + QStringLiteral(". Time:") + QString::number(took));
}

void IMApp::RequestContactList() {
    try {
        // The request's parameters are four zero bytes.
        SendCommand(SessionCommands::CmdRequestContactList, QByteArray(4, '\0'));
    }
    KELMORA_PASS_ON("IMApp.RequestContactList")
}

// ---- Presence ----

IMUserStatus IMApp::GetStatus(IMNetworkType network) {
    try {
        // For the private network this is the last requested status, not one read back from the
        // server. IMNetworkTypeAll has no single status and is refused.
        if (network == IMNetworkTypePrivate) return m_requestedStatus;
        if (network == IMNetworkTypeAll) fail(&ErrorState::ErrorInvalidCall);
        return requireManager()->GetStatus(network);
    }
    KELMORA_PASS_ON("IMApp.GetStatus")
}

void IMApp::SetStatus(IMUserStatus NewStatus, IMNetworkType network) {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        // The private network gets the status first, so with IMNetworkTypeAll it is sent before
        // the public networks follow.
        if (network == IMNetworkTypePrivate || network == IMNetworkTypeAll) {
            pSetStatus(NewStatus);
            m_requestedStatus = NewStatus;
        }
        if (network == IMNetworkTypeAll) {
            // Only networks whose profile account is enabled and that are not offline are set.
            // Each one goes through a call of this method for that network alone.
            for (const IMNetworkType net : {IMNetworkTypeAOLICQ, IMNetworkTypeYHO, IMNetworkTypeMSN,
                                            IMNetworkTypeJabber}) {
                // An Offline status on one network has already ended the whole session.
                if (!m_loggedOn) break;
                if (!m_profile) throw Globals::RuntimeError(Globals::kObjectNotSet);
                QString user;
                QString password;
                bool enabled = false;
                bool requireAuthorization = false;
                m_profile->GetPublicNetworkAccount(net, user, password, enabled, requireAuthorization);
                if (enabled && GetStatus(net) != IMUserStatusOffline) SetStatus(NewStatus, net);
            }
        } else if (network != IMNetworkTypePrivate) {
            const std::shared_ptr<IMIntegrationManager> manager = requireManager();
            // A public network that is offline is refused instead of being brought online here.
            if (manager->GetStatus(network) == IMUserStatusOffline) fail(&ErrorState::ErrorInvalidCall);
            manager->SetStatus(network, NewStatus);
        }
        // Any Offline request made while logged on ends the whole session here, even one that
        // names a single public network.
        if (NewStatus == IMUserStatusOffline && m_loggedOn) endSessionOffline();
    }
    KELMORA_PASS_ON("IMApp.SetStatus")
}

void IMApp::endSessionOffline() {
    // The manager is cleaned up before the shared cleanup. Afterwards the flags are cleared, so a
    // new Connected event is needed before the getters work again.
    if (m_integrationManager) m_integrationManager->CleanUp();
    CleanAfterDisconnect();
    m_server->PostLogout();
    m_loggedOn = false;
    m_contactListComplete = false;
    m_requestedStatus = IMUserStatusOffline;
    InitCollections();
}

void IMApp::pSetStatus(qint32 Status) {
    try {
        // The status goes out as 16 bits together with the local address. A larger number throws
        // overflow before anything is sent.
        if (!fitsInt16(Status)) throw overflow();
        SendCommand(SessionCommands::CmdSetStatus, StatusParams::build(qint16(Status), Nodrix::Util::GetLocalIP(1)));
    }
    KELMORA_PASS_ON("IMApp.pSetStatus")
}

// ---- Feature bits ----

bool IMApp::featureBit(quint32 mask) {
    // The FUNC setting must exist and hold a byte array. Its first four bytes are read as a 32-bit
    // number and masked: a number of 0xC1 enables compat, voice and file transfer, but not video.
    if (!m_settings) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const std::shared_ptr<IMSetting> setting = m_settings->Item(QString::fromLatin1(kFeatureSetting));
    if (!setting) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const QVariant value = setting->Value();
    if (value.typeId() != QMetaType::QByteArray) throw Globals::RuntimeError(kErrTypeMismatch);
    Nodrix::Util u;
    return (quint32(u.GetInt32(value.toByteArray(), 0)) & mask) != 0;
}

bool IMApp::AreCompatAllowed() {
    try {
        // Only this check demands a connected session. The other three throw kObjectNotSet when no
        // settings object exists.
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        return featureBit(kCompatBit);
    }
    KELMORA_PASS_ON("IMApp.AreCompatAllowed")
}

bool IMApp::AVEnabled() {
    try {
        return featureBit(kVoiceBit);
    }
    KELMORA_PASS_ON("IMApp.AVEnabled")
}

bool IMApp::FTEnabled() {
    try {
        return featureBit(kFileTransferBit);
    }
    KELMORA_PASS_ON("IMApp.FTEnabled")
}

bool IMApp::VideoEnabled() {
    try {
        return featureBit(kVideoBit);
    }
    KELMORA_PASS_ON("IMApp.VideoEnabled")
}

// ---- Conversation log ----

void IMApp::SaveToLog(qint16 Kind, qint32 ID, const QString& Username, const QString& What, const QString& Text,
                      quint8 Direction) {
    try {
        if (!m_settings) throw Globals::RuntimeError(Globals::kObjectNotSet);
        // Logging is on whenever a REC setting exists, whatever its value. Without that setting
        // the record is not sent and nothing fails.
        if (!m_settings->Item(QString::fromLatin1(kLogSetting))) return;
        LogRecord record;
        record.kind = Kind;
        record.contactId = ID;
        record.username = Username;
        record.what = What;
        record.text = Text;
        record.direction = Direction;
        SendCommand(SessionCommands::CmdSaveToLog, record.build());
    }
    KELMORA_PASS_ON("IMApp.SaveToLog")
}

// ---- Transport events ----

void IMApp::Server_PacketReceived(const QByteArray& data) { m_dispatcher->Server_PacketReceived(data); }

void IMApp::Server_LostConnection() {
    try {
        // The cleanup comes before the event, so ConnectionLost handlers find the session already
        // ended. Each step has its own catch, so a failing cleanup still lets the event out.
        CleanAfterDisconnect();
    } catch (...) {
        KELMORA_REPORT("IMApp.Server_LostConnection");
    }
    try {
        emit ConnectionLost(IMErrorCode_Other);
    } catch (...) {
        KELMORA_REPORT("IMApp.Server_LostConnection");
    }
}

void IMApp::Server_LoginFailed() {
    try {
        // Here the event goes first and the cleanup after. The reason given is a network error
        // with an empty description.
        emit ConnectionFailed(IMErrorCode_NetworkError, QString());
    } catch (...) {
        KELMORA_REPORT("IMApp.Server_LoginFailed");
    }
    try {
        CleanAfterDisconnect();
    } catch (...) {
        KELMORA_REPORT("IMApp.Server_LoginFailed");
    }
}

void IMApp::Server_LoginOK(qint32 UserID, quint32 /*LocalIP*/, const QString& WebServer) {
    try {
        RaiseDebugMsg(QStringLiteral("LoginOK"));
    } catch (...) {
        KELMORA_REPORT("IMApp.Server_LoginOK");
    }
    // m_loggedOn stays false here; only RaiseConnected sets it.
    m_userId = UserID;
    m_webServer = WebServer;
    m_webServer.remove(QLatin1String(kHttpPrefix));
    try {
        const std::shared_ptr<IMIntegrationManager> manager = requireManager();
        manager->sWebSolver = m_webServer;
        // The name is stored in the manager before the lookup starts, and the manager is the
        // object that receives the resolved host.
        Nodrix::Util::ResolveHostAsync(m_webServer, manager.get());
    } catch (...) {
        KELMORA_REPORT("IMApp.Server_LoginOK");
    }
}

void IMApp::Server_LoginCmd(const QByteArray& Packet) {
    std::optional<quint8> code;
    try {
        Nodrix::Util u;
        // The reply's first byte is its code.
        code = u.GetByte(Packet, 0);
        RaiseDebugMsg(QStringLiteral("LoginCmd ") + QString::number(*code));
    } catch (...) {
        KELMORA_REPORT("IMApp.Server_LoginCmd");
    }
    // A reply without a code names no outcome: reported above, nothing more.
    if (!code) return;
    // A code of no listed meaning still ends the attempt: the application always
    // learns how its logon ended.
    const std::optional<IMErrorCode> listed = LoginRefusal::reasonFor(*code);
    try {
        CleanAfterDisconnect();
    } catch (...) {
        KELMORA_REPORT("IMApp.Server_LoginCmd");
    }
    QString description;
    if (listed) {
        try {
            description = LoginRefusal::description(Packet, *code);
        } catch (...) {
            // When the text for the deferred-retry code cannot be read, its description becomes
            // "0" instead of staying empty.
            if (*code == LoginRefusal::kDeferredRetry) description = QStringLiteral("0");
            KELMORA_REPORT("IMApp.Server_LoginCmd");
        }
    }
    try {
        // A code without a listed reason reaches the application as IMErrorCode_Other with an
        // empty description.
        emit ConnectionFailed(listed.value_or(IMErrorCode_Other), description);
    } catch (...) {
        KELMORA_REPORT("IMApp.Server_LoginCmd");
    }
}

void IMApp::Server_DebugString(const QString& dbgstr) { RaiseDebugMsg(QStringLiteral("Server: ") + dbgstr); }

void IMApp::RaiseConnected() {
    try {
        // Set before the event, so Connected handlers can already use the getters that demand a
        // session.
        m_loggedOn = true;
        emit Connected();
    }
    KELMORA_PASS_ON("IMApp.RaiseConnected")
}

// ---- Event raisers ----

void IMApp::RaiseMessageReceived(const std::shared_ptr<IMContact>& contact, const QString& Message, bool SentOffline,
                                 const QDateTime& SentDate) {
    try {
        emit MessageReceived(contact, Message, SentOffline, SentDate);
    }
    KELMORA_PASS_ON("IMApp.RaiseMessageReceived")
}

void IMApp::RaisePublicNetworkContactListCompleted(IMNetworkType network) {
    try {
        emit PublicNetworkContactListCompleted(network);
    }
    KELMORA_PASS_ON("IMApp.RaisePublicNetworkContactListCompleted")
}

void IMApp::RaiseIsTypingReceived(const std::shared_ptr<IMContact>& contact, bool IsTyping) {
    try {
        emit IsTypingReceived(contact, IsTyping);
    }
    KELMORA_PASS_ON("IMApp.RaiseIsTypingReceived")
}

void IMApp::RaiseStatusChanged(const std::shared_ptr<IMContact>& contact) {
    try {
        emit StatusChanged(contact);
    }
    KELMORA_PASS_ON("IMApp.RaiseStatusChanged")
}

void IMApp::RaiseDebugMsg(const QString& Text) {
    try {
        emit DebugMsg(Text);
    }
    KELMORA_PASS_ON("IMApp.RaiseDebugMsg")
}

void IMApp::RaiseGroupReceived(const QString& GroupName) {
    try {
        emit GroupReceived(GroupName);
    }
    KELMORA_PASS_ON("IMApp.RaiseGroupReceived")
}

void IMApp::RaiseContactListCompleted() {
    try {
        emit ContactListCompleted();
    }
    KELMORA_PASS_ON("IMApp.RaiseContactListCompleted")
}

void IMApp::RaiseContactReceivedToGroup(const std::shared_ptr<IMContact>& contact, const QString& GroupName) {
    try {
        emit ContactReceivedToGroup(contact, GroupName);
    }
    KELMORA_PASS_ON("IMApp.RaiseContactReceivedToGroup")
}

void IMApp::RaiseContactReceivedToMyContacts(const std::shared_ptr<IMContact>& contact) {
    try {
        emit ContactReceivedToMyContacts(contact);
    }
    KELMORA_PASS_ON("IMApp.RaiseContactReceivedToMyContacts")
}

void IMApp::RaiseContactReceivedToHisContacts(const std::shared_ptr<IMContact>& contact) {
    try {
        emit ContactReceivedToHisContacts(contact);
    }
    KELMORA_PASS_ON("IMApp.RaiseContactReceivedToHisContacts")
}

void IMApp::RaiseContactRemovedFromMyContacts(const std::shared_ptr<IMContact>& contact) {
    try {
        emit ContactRemovedFromMyContacts(contact);
    }
    KELMORA_PASS_ON("IMApp.RaiseContactRemovedFromMyContacts")
}

void IMApp::RaiseConnectedToNetwork(IMNetworkType network) {
    try {
        emit PublicNetworkConnected(network);
    }
    KELMORA_PASS_ON("IMApp.RaiseConnectedToNetwork")
}

void IMApp::RaisePublicNetworkConnectionFailed(IMNetworkType network, IMErrorCode Reason, const QString& Description) {
    try {
        emit PublicNetworkConnectionFailed(network, Reason, Description);
    }
    KELMORA_PASS_ON("IMApp.RaisePublicNetworkConnectionFailed")
}

void IMApp::RaiseDisconnectedFromNetwork(IMNetworkType network) {
    try {
        emit PublicNetworkLostConnection(network);
    }
    KELMORA_PASS_ON("IMApp.RaiseDisconnectedFromNetwork")
}

void IMApp::RaiseContactInformationUpdated(const std::shared_ptr<IMContact>& contact) {
    try {
        // The queue exists only between an update and the tick that delivers it.
        if (!m_infoQueue) m_infoQueue.emplace();
        m_infoQueue->append(contact);
        // The timer is made and wired once, on the first update.
        if (!m_tmrInfo) {
            m_tmrInfo = std::make_unique<Tickwell::TickTimer>();
            connect(m_tmrInfo.get(), &Tickwell::TickTimer::Timer, this, &IMApp::tmrInfo_Timer);
        }
        // A fresh period: the tick that was due for an earlier update is dropped.
        m_tmrInfo->setEnabled(false);
        // Each update restarts the period, so a burst of updates closer together than kInfoDelayMs
        // is delivered in one go after the last of them.
        m_tmrInfo->setInterval(kInfoDelayMs);
        m_tmrInfo->setEnabled(true);
    }
    KELMORA_PASS_ON("IMApp.RaiseContactInformationUpdated")
}

void IMApp::tmrInfo_Timer(int /*Milliseconds*/) {
    // Disabled first, so one period gives one delivery.
    m_tmrInfo->setEnabled(false);
    // Contacts queued by a handler during the walk are delivered in it too.
    for (qsizetype i = 0; m_infoQueue && i < m_infoQueue->size(); ++i) {
        const std::shared_ptr<IMContact> contact = m_infoQueue->at(i);
        try {
            // A contact queued twice is announced twice. A throwing handler is reported, and the
            // remaining contacts are still delivered.
            emit ContactInformationUpdated(contact);
        } catch (...) {
            KELMORA_REPORT("IMApp.tmrInfo_Timer");
        }
    }
    // Dropped so that the next update starts a new queue.
    m_infoQueue.reset();
}

void IMApp::RaiseContactAddedToAllContacts(const std::shared_ptr<IMContact>& /*contact*/) {}

void IMApp::RaiseGroupRemoved(const QString& /*GroupName*/) {}

void IMApp::RaiseAddOk(const std::shared_ptr<IMContact>& contact) {
    try {
        emit AddContactSuccessful(contact);
    }
    KELMORA_PASS_ON("IMApp.RaiseAddOk")
}

void IMApp::RaiseAddFailed(const QString& Username, IMNetworkType contactType) {
    try {
        emit AddContactFailed(Username, contactType);
    }
    KELMORA_PASS_ON("IMApp.RaiseAddFailed")
}

// ---- Contact list and folders ----

std::shared_ptr<IMGroups> IMApp::AllGroups() {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        return m_folders->AllGroups();
    }
    KELMORA_PASS_ON("IMApp.AllGroups(Get)")
}

std::shared_ptr<IMGroup> IMApp::AddGroup(const QString& GroupName) {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        return m_folders->AddGroup(GroupName);
    }
    KELMORA_PASS_ON("IMApp.AddGroup")
}

void IMApp::AddObject(qint32 parentId, qint16 type, qint32 id, const QString& text) {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        // A parent id of 0 sends nothing and raises no error. RemoveObject does the same, but
        // without the session check.
        if (parentId == 0) return;
        AddObjectParams p;
        p.parentId = parentId;
        p.type = type;
        p.id = id;
        p.text = text;
        SendCommand(SessionCommands::CmdAddObject, p.build());
    }
    KELMORA_PASS_ON("IMApp.AddObject")
}

void IMApp::RemoveObject(qint32 parentId, qint16 type, qint32 id) {
    try {
        if (parentId == 0) return;
        ObjectRefParams p;
        p.parentId = parentId;
        p.type = type;
        p.id = id;
        SendCommand(SessionCommands::CmdRemoveObject, p.build());
    }
    KELMORA_PASS_ON("IMApp.RemoveObject")
}

void IMApp::RenameObject(qint16 type, qint32 id, const QString& text) {
    try {
        RenameObjectParams p;
        p.type = type;
        p.id = id;
        p.text = text;
        SendCommand(SessionCommands::CmdRenameObject, p.build());
    }
    KELMORA_PASS_ON("IMApp.RenameObject")
}

void IMApp::RenameFolder(const QString& oldName, const QString& newName) {
    try {
        m_folders->RenameFolder(oldName, newName);
    }
    KELMORA_PASS_ON("IMApp.RenameFolder")
}

void IMApp::RemoveFolder(const QString& GroupName) {
    try {
        m_folders->RemoveFolder(GroupName);
    }
    KELMORA_PASS_ON("IMApp.RemoveFolder")
}

void IMApp::RemoveFolderInternal(const QString& GroupName) { m_folders->RemoveFolderInternal(GroupName); }

std::shared_ptr<IMGroup> IMApp::GetGroup(const QString& GroupName) const { return m_folders->GetGroup(GroupName); }

void IMApp::AddContactToGroupLocal(const std::shared_ptr<IMContact>& contact, const QString& GroupName) {
    try {
        m_folders->AddContactToGroupLocal(contact, GroupName);
    }
    KELMORA_PASS_ON("IMApp.AddContactToGroupLocal")
}

void IMApp::RemoveContactFromGroupLocal(const std::shared_ptr<IMContact>& contact, const QString& GroupName) {
    try {
        m_folders->RemoveContactFromGroupLocal(contact, GroupName);
    }
    KELMORA_PASS_ON("IMApp.RemoveContactFromGroupLocal")
}

bool IMApp::IsUserInGroup(IMNetworkType netType, qint32 id, const QString& GroupName) const {
    return m_folders->IsUserInGroup(netType, id, GroupName);
}

std::shared_ptr<IMGroups> IMApp::UserGroupsLocal(const std::shared_ptr<IMContact>& contact) const {
    try {
        return m_folders->UserGroupsLocal(contact);
    }
    KELMORA_PASS_ON("IMApp.UserGroupsLocal")
}

// The folders' root id, used as the parent of each new display-name object.
qint32 IMApp::PersonasRoot() const { return m_folders->RootId(); }

IMNetworkType IMApp::StoredDisplayNameReceived(qint16 ObjectType, qint32 ID, const QString& Name) {
    try {
        // Object type, display-name store (AIM, ICQ, MSN, Yahoo, Jabber) and network.
        static constexpr struct {
            qint16 type;
            int store;
            IMNetworkType network;
        } kStores[] = {{50, 0, IMNetworkTypeAOLICQ},
                       {52, 1, IMNetworkTypeAOLICQ},
                       {51, 2, IMNetworkTypeMSN},
                       {61, 3, IMNetworkTypeYHO},
                       {71, 4, IMNetworkTypeJabber}};
        // Types 50 and 52 both belong to the AOL/ICQ network but keep their names in different
        // stores, 0 and 1. A type not in the table gives network 0.
        for (const auto& entry : kStores) {
            if (entry.type != ObjectType) continue;
            platform::Collection2<QString>* names = RenamedStore(entry.store);
            if (!names) return IMNetworkType(0);
            // The name is kept under the object id in decimal, which is the key GetRenamed and
            // SetRenamed look up.
            names->Add(Name, QString::number(ID));
            // A live contact is renamed only while its network is not offline. It matches when the
            // network is the same and the CRC-32 of its username equals the object id; only the
            // first match is renamed.
            if (GetStatus(entry.network) != IMUserStatusOffline && m_allContacts) {
                for (const std::shared_ptr<IMContact>& contact : m_allContacts->Contacts()) {
                    if (contact->NetworkType() != entry.network || Crc32::Compute(contact->Username(), kCrcSeed) != ID)
                        continue;
                    contact->GetInterface()->SetRenamed(Name);
                    RaiseStatusChanged(contact);
                    break;
                }
            }
            // The network is returned whether or not a live contact matched.
            return entry.network;
        }
        return IMNetworkType(0);
    }
    KELMORA_PASS_ON("IMApp.StoredDisplayNameReceived")
}

// ---- Contacts ----

bool IMApp::IsUserInMyContacts(const QString& Username, IMNetworkType netType) const {
    // False when no collection exists.
    return m_myContacts && m_myContacts->Item2(Username, netType);
}

bool IMApp::VerifyInGroupOrRaiseError(const std::shared_ptr<IMContact>& contact, const QString& GroupName) {
    try {
        // Checked in order: contact, then group, then membership.
        if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
        if (!GetGroup(GroupName)) fail(&ErrorState::ErrorGroupNotFound);
        if (!IsUserInGroup(contact->NetworkType(), contact->ID(), GroupName)) fail(&ErrorState::ErrorUserNotInGroup);
        return true;
    }
    KELMORA_PASS_ON("IMApp.VerifyInGroupOrRaiseError")
}

std::shared_ptr<IMContact> IMApp::GetIMC(const IMContactInterface& contact) const {
    // Null when no collection exists. Otherwise the lookup uses the username and network.
    return m_allContacts ? m_allContacts->Item2(contact.Username(), contact.NetworkType()) : nullptr;
}

std::shared_ptr<IMContactInterface> IMApp::cAllContacts(const QVariant& UsernameOrID, IMNetworkType netType) {
    try {
        // Goes through AllContacts, so it also demands a session.
        return AllContacts()->ItemInterface(UsernameOrID, netType);
    }
    KELMORA_PASS_ON("IMApp.cAllContacts")
}

std::shared_ptr<IMContactInterface> IMApp::cMyContacts(const QVariant& UsernameOrID, IMNetworkType netType) {
    try {
        return MyContacts()->ItemInterface(UsernameOrID, netType);
    }
    KELMORA_PASS_ON("IMApp.cMyContacts")
}

std::shared_ptr<IMContact> IMApp::PublicNetworkAddContact(IMNetworkType network, const QString& Username,
                                                          const QString& GroupName) {
    try {
        const std::shared_ptr<IMIntegrationManager> manager = requireManager();
        // An existing contact with that name and network is reused; otherwise the manager makes
        // one.
        std::shared_ptr<IMContactInterface> contact = cAllContacts(Username, network);
        if (!contact) contact = manager->NewContact(network, Username, GroupName);
        if (!contact) fail(&ErrorState::ErrorInvalidCall);
        std::shared_ptr<IMContact> facade = GetIMC(*contact);
        // Both collections and the group are touched only for a contact that is not yet known or
        // not yet in this group. A contact already in the group is returned unchanged.
        if (!facade || !IsUserInGroup(network, contact->ID(), GroupName)) {
            AllContacts()->Add(contact, network);
            MyContacts()->Add(contact, network);
            facade = GetIMC(*contact);
            manager->AddContactToGroup(facade, GroupName);
        }
        return facade;
    }
    KELMORA_PASS_ON("IMApp.PublicNetworkAddContact")
}

namespace {

// The display-name store of a public-network contact (AIM, ICQ, MSN, Yahoo,
// Jabber), or -1.
int renamedStoreOf(const IMContactInterface& contact) {
    switch (contact.NetworkType()) {
    case IMNetworkTypeAOLICQ: {
        bool numeric = false;
        // AOL/ICQ names made only of digits (after trimming) go to store 1, all others to store 0:
        // "123456" gives 1, while "alice" and an empty name give 0.
        contact.Username().trimmed().toLongLong(&numeric);
        return numeric ? 1 : 0;
    }
    case IMNetworkTypeMSN: return 2;
    case IMNetworkTypeYHO: return 3;
    case IMNetworkTypeJabber: return 4;
    default: return -1;
    }
}

}  // namespace

void IMApp::GetRenamed(IMContactInterface& contact) {
    try {
        platform::Collection2<QString>* names = RenamedStore(renamedStoreOf(contact));
        // The key is the decimal CRC-32 of the username, the same key StoredDisplayNameReceived
        // stores under.
        const QString key = QString::number(Crc32::Compute(contact.Username(), kCrcSeed));
        // Without a store for the contact, or without a stored name, the contact keeps the name it
        // has.
        if (names && names->Exists(key)) contact.SetRenamed(names->Item(key));
    }
    KELMORA_PASS_ON("IMApp.GetRenamed")
}

void IMApp::SetRenamed(IMContactInterface& contact) {
    try {
        // The server object of a name given to a contact of each public network.
        qint16 type = 0;
        // Only public networks have a name object, and AOL and ICQ contacts are both sent as type
        // 50. Any other network returns without sending.
        switch (contact.NetworkType()) {
        case IMNetworkTypeAOLICQ: type = 50; break;
        case IMNetworkTypeMSN: type = 51; break;
        case IMNetworkTypeYHO: type = 61; break;
        case IMNetworkTypeJabber: type = 71; break;
        default: return;
        }
        platform::Collection2<QString>* names = RenamedStore(renamedStoreOf(contact));
        if (!names) return;
        const qint32 id = Crc32::Compute(contact.Username(), kCrcSeed);
        const QString key = QString::number(id);
        const QString name = contact.DisplayName();
        // A name already known is renamed on the server; a new one is added under PersonasRoot.
        if (names->Exists(key))
            RenameObject(type, id, name);
        else
            AddObject(PersonasRoot(), type, id, name);
        // Removed before it is added again, so the key ends up holding the new name.
        names->Remove(key);
        names->Add(name, key);
    }
    KELMORA_PASS_ON("IMApp.SetRenamed")
}

void IMApp::iIntegrationManager_MsgReceived(IMContactInterface& contact, const QString& Text) {
    try {
        // A message ends the typing state without a separate typing event. It is raised as not
        // sent offline, stamped with the local time of arrival.
        contact.SetTyping(false);
        RaiseMessageReceived(contact.GetIMC(), Text, false, QDateTime::currentDateTime());
    }
    KELMORA_PASS_ON("IMApp.iIntegrationManager_MsgReceived")
}

void IMApp::RaiseAuthorizationRequest(IMContactInterface& contact) {
    try {
        const std::shared_ptr<IMUserProfile> profile = ConnectedUserProfile();
        // When the profile does not require authorization on that network, the request is approved
        // at once and no event is raised.
        if (profile->NetworkRequiresAuthorization(contact.NetworkType()))
            emit AuthorizationRequestReceived(contact.GetIMC());
        else
            contact.Authorize(true);
    }
    KELMORA_PASS_ON("IMApp.RaiseAuthorizationRequest")
}

// ---- Search and additions ----

std::shared_ptr<IMContacts> IMApp::SearchResultContacts() {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        return m_searchResults;
    }
    KELMORA_PASS_ON("IMApp.SearchResultContacts(Get)")
}

void IMApp::SearchContacts(const QString& SearchString) {
    try {
        m_search->SearchContacts(SearchString);
    }
    KELMORA_PASS_ON("IMApp.SearchContacts")
}

void IMApp::SearchContactsAdvanced(const QString& Username, const QString& FirstName, const QString& LastName,
                                   const QString& Email, bool OnlineOnly) {
    try {
        m_search->SearchContactsAdvanced(Username, FirstName, LastName, Email, OnlineOnly);
    }
    KELMORA_PASS_ON("IMApp.SearchContactsAdvanced")
}

void IMApp::AddContact(const QString& Username, IMNetworkType contactType, const QString& GroupName) {
    try {
        m_search->AddContact(Username, contactType, GroupName);
    }
    KELMORA_PASS_ON("IMApp.AddContact")
}

// ---- Messages ----

void IMApp::SendMsg(qint32 destination, const QString& channel, qint16 kind, const QByteArray& data,
                    bool storeAndForward) {
    try {
        OutgoingMessage m;
        m.destinationId = destination;
        m.channel = channel;
        m.kind = kind;
        m.body = data;
        // storeAndForward picks the stored variant of the command.
        SendCommand(storeAndForward ? SessionCommands::CmdSendMsgStored : SessionCommands::CmdSendMsg, m.buildToId());
    }
    KELMORA_PASS_ON("IMApp.SendMsg")
}

void IMApp::SendMsgVariant(qint32 destination, const QString& channel, qint16 kind, const QVariant& payload,
                           bool storeAndForward) {
    try {
        // The variant is turned into bytes through Channels::valueBody and then sent as an
        // ordinary message to an id.
        SendMsg(destination, channel, kind, Channels::valueBody(payload), storeAndForward);
    }
    KELMORA_PASS_ON("IMApp.SendMsgVariant")
}

void IMApp::SendMsgVariantByName(const QString& destination, const QString& channel, qint16 kind,
                                 const QVariant& payload, bool storeAndForward) {
    try {
        OutgoingMessage m;
        m.destinationName = destination;
        m.channel = channel;
        m.kind = kind;
        m.body = Channels::valueBody(payload);
        // Same fields as SendMsg, with the destination name in place of the id, and the stored or
        // plain command for sending by name.
        SendCommand(storeAndForward ? SessionCommands::CmdSendMsgToNameStored : SessionCommands::CmdSendMsgToName,
                    m.buildToName());
    }
    KELMORA_PASS_ON("IMApp.SendMsgVariantByName")
}

void IMApp::SetContactTyping(IMContactInterface& contact, bool IsTyping) {
    try {
        // A repeated notification of the same state raises no event, so a contact's typing burst
        // is announced once.
        if (contact.IsItTyping() == IsTyping) return;
        contact.SetTyping(IsTyping);
        RaiseIsTypingReceived(contact.GetIMC(), IsTyping);
    }
    KELMORA_PASS_ON("IMApp.SetContactTyping")
}

void IMApp::SMSPacketReceived(qint16 cmd, const QByteArray& params) {
    try {
        m_messages->SMSPacketReceived(cmd, params);
    }
    KELMORA_PASS_ON("IMApp.SMSPacketReceived")
}

// ---- File transfers ----

std::shared_ptr<IMFileTransfer> IMApp::AllFileTransfers(const QString& ID) {
    try {
        if (!m_loggedOn) fail(&ErrorState::ErrorNotConnected);
        // Demands a session; the transfer is looked up by its id.
        return m_fileTransfers->AllFT().Item(ID);
    }
    KELMORA_PASS_ON("IMApp.AllFileTransfers")
}

platform::Collection2<std::shared_ptr<IMFileTransfer>>& IMApp::AllFT() {
    try {
        return m_fileTransfers->AllFT();
    }
    KELMORA_PASS_ON("IMApp.AllFT(Get)")
}

xferhub::Xferhub& IMApp::FTMngr() {
    try {
        return m_fileTransfers->FTMngr();
    }
    KELMORA_PASS_ON("IMApp.FTMngr(Get)")
}

std::shared_ptr<IMFileTransfer> IMApp::StartFT(const QString& FilePath, const std::shared_ptr<IMContact>& contact) {
    try {
        return m_fileTransfers->StartFT(FilePath, contact);
    }
    KELMORA_PASS_ON("IMApp.StartFT")
}

void IMApp::RaiseFileTransferCompleted(const std::shared_ptr<IMContact>& contact,
                                       const std::shared_ptr<IMFileTransfer>& transfer) {
    try {
        emit FileTransferCompleted(contact, transfer);
    }
    KELMORA_PASS_ON("IMApp.RaiseFileTransferCompleted")
}

void IMApp::RaiseFileTransferError(const std::shared_ptr<IMContact>& contact,
                                   const std::shared_ptr<IMFileTransfer>& transfer) {
    try {
        // An error is reported to the application as a cancellation.
        emit FileTransferCanceled(contact, transfer);
    }
    KELMORA_PASS_ON("IMApp.RaiseFileTransferError")
}

void IMApp::RaiseFileTransferFailed(const std::shared_ptr<IMFileTransfer>& transfer) {
    try {
        // A null transfer throws kObjectNotSet. The contact is taken from the transfer itself.
        if (!transfer) throw Globals::RuntimeError(Globals::kObjectNotSet);
        emit FileTransferFailed(transfer->ParentContact(), transfer);
    }
    KELMORA_PASS_ON("IMApp.RaiseFileTransferFailed")
}
