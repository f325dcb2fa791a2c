/*
 * Owns one gateway per public network (AOL/ICQ, MSN, Yahoo, Jabber) and the state around each:
 * online and failed flags, chosen status, group registries and caches. CreateManager ends any
 * previous gateway of that network, resets its state, builds a new gateway from a configured
 * factory or the default component, and logs in. A shared timer then polls every live gateway, and
 * the gateways deliver events back into the manager's handlers. TerminateManager and CleanUp take
 * a network's contacts out of the app's stores and groups and log its gateway out; SetStatus maps
 * an application status onto each network's own codes.
 */
#include "IMIntegrationManager.h"

#include "sdk/gateway/Gatebramble.h"
#include "sdk/gateway/Gatefennel.h"
#include "sdk/gateway/Gatemorrow.h"
#include "sdk/gateway/Gatequill.h"
#include "sdk/gateway/AolGateway.h"
#include "sdk/gateway/IMAOLContact.h"
#include "sdk/gateway/JabberGateway.h"
#include "sdk/gateway/MsnGateway.h"
#include "sdk/gateway/StrangerContacts.h"
#include "sdk/gateway/YahooGateway.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/model/IMUserProfile.h"
#include "sdk/model/StatusCodes.h"
#include "sdk/session/IMApp.h"

namespace {

constexpr qint32 kJabberOnline = 1;
constexpr qint32 kJabberAway = 4;
constexpr qint32 kAimIdleNone = 0;
constexpr qint32 kAimIdleAway = 300;
constexpr char kAimBusyMessage[] = "I'm Busy";
constexpr qint32 kJabberAsk = 0, kJabberGrant = 1;

}  // namespace

// The poll timer starts disabled; CreateManager arms it once a gateway exists.
IMIntegrationManager::IMIntegrationManager() : m_strangers(std::make_unique<StrangerContacts>()) {
    try {
        m_myTimer = std::make_unique<Tickwell::TickTimer>();
        m_myTimer->setEnabled(false);
        connect(m_myTimer.get(), &Tickwell::TickTimer::Timer, this, &IMIntegrationManager::myTimer_Timer);
    }
    KELMORA_PASS_ON("IMIntegrationManager.Class_Initialize")
}

IMIntegrationManager::~IMIntegrationManager() {
    try {
        // A destructor must not throw, so failures of CleanUp are reported here rather than passed
        // on.
        CleanUp();
    } catch (...) {
        KELMORA_REPORT("IMIntegrationManager.Class_Terminate");
    }
}

// The app is held weakly; any use after it is gone throws kObjectNotSet rather than returning
// null.
std::shared_ptr<IMApp> IMIntegrationManager::app() const {
    std::shared_ptr<IMApp> a = m_app.lock();
    if (!a) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return a;
}

// The gateway of the factory when there is one, else the library's own component.
template <typename G, typename Default>
static std::shared_ptr<G> makeGateway(
    const std::function<std::shared_ptr<G>(IMIntegrationManager&)>& factory, IMIntegrationManager& manager) {
    // A factory that returns null makes the call throw kObjectNotSet, so the gateway member is not
    // assigned a null from here.
    std::shared_ptr<G> gateway = factory ? factory(manager) : std::make_shared<Default>(manager);
    if (!gateway) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return gateway;
}

bool IMIntegrationManager::CreateManager(IMNetworkType network, const QString& szUsername, const QString& szPassword) {
    try {
        bool known = true;
        switch (network) {
        case IMNetworkTypeMSN: {
            // List loading is cleared and the cache timer stopped first, so the new MSN gateway is
            // polled from the next tick.
            bMSNListLoading = false;
            stopCacheTimer();
            // The old gateway is ended before its failed flag is cleared: a failed
            // login is not logged out.
            if (MSN) TerminateManager(IMNetworkTypeMSN);
            msnCache = std::make_shared<platform::Collection2<QString>>();
            LastMSNAdd.clear();
            bMSNFailed = false;
            MSNStatus = IMUserStatusOffline;
            m_szMSNUserName = szUsername;
            MSNGroups = std::make_shared<GroupRegistry>();
            MSN = makeGateway<Gatemorrow, MsnGateway>(m_factories.msn, *this);
            // The name is cut to kMsnNameLength characters with blanks turned into underscores,
            // and the password cut to the same length; m_szMSNUserName keeps the name as given.
            const QString user = szUsername.left(kMsnNameLength).replace(QLatin1Char(' '), QLatin1Char('_'));
            MSN->Login(user, szPassword.left(kMsnNameLength));
            break;
        }
        case IMNetworkTypeAOLICQ:
            if (AOL) TerminateManager(IMNetworkTypeAOLICQ);
            aolCache = std::make_shared<platform::Collection2<QString>>();
            bAOLFailed = false;
            AOLGroups = std::make_shared<GroupRegistry>();
            AOL = makeGateway<Gatequill, AolGateway>(m_factories.aol, *this);
            // Set before Login, since the ICQ/AIM choice reads this name and a gateway may raise
            // events inside the call that causes them.
            m_szAOLUserName = szUsername;
            AOLStatus = IMUserStatusOffline;
            AOL->Login(szUsername, szPassword);
            break;
        case IMNetworkTypeYHO:
            if (YHO) TerminateManager(IMNetworkTypeYHO);
            m_szYHOUserName = szUsername;
            bYHOFailed = false;
            YHOStatus = IMUserStatusOffline;
            YHOGroups = std::make_shared<GroupRegistry>();
            YHO = makeGateway<Gatebramble, YahooGateway>(m_factories.yho, *this);
            YHO->Login(szUsername, szPassword);
            break;
        case IMNetworkTypeJabber: {
            if (JAB) TerminateManager(IMNetworkTypeJabber);
            // Cleared after the old gateway is ended: the new one's loss is reported.
            bJABClosing = false;
            m_szJABUserName = szUsername;
            JABStatus = IMUserStatusOffline;
            JABGroups = std::make_shared<GroupRegistry>();
            if (const std::shared_ptr<IMApp> a = m_app.lock())
                if (const std::shared_ptr<IMGroup> root = a->GetGroup(QString())) JABGroups->Add(root);
            JAB = makeGateway<Gatefennel, JabberGateway>(m_factories.jab, *this);
            JAB->Connect(szUsername, szPassword, QString(), 1, 0);
            break;
        }
        default:
            // An unknown network returns false, but the poll timer is still armed below.
            known = false;
            break;
        }
        // Armed only when not already running and never after CleanUp has released it.
        if (!m_myTimerReleased && !m_myTimer->Enabled()) {
            m_myTimer->setInterval(kPollMs);
            m_myTimer->setEnabled(true);
        }
        return known;
    }
    KELMORA_PASS_ON("IMIntegrationManager.CreateManager")
}

void IMIntegrationManager::setParentApp(const std::shared_ptr<IMApp>& app) {
    try {
        m_app = app;
    }
    KELMORA_PASS_ON("IMIntegrationManager.Parent(Set)")
}

void IMIntegrationManager::TerminateManager(IMNetworkType network) {
    try {
        // IMNetworkTypeAll ends AOL/ICQ, MSN, Yahoo and Jabber in that order; a network value no
        // case names does nothing.
        if (network == IMNetworkTypeAll) {
            for (const IMNetworkType n : {IMNetworkTypeAOLICQ, IMNetworkTypeMSN, IMNetworkTypeYHO, IMNetworkTypeJabber})
                terminateOne(n);
        } else {
            terminateOne(network);
        }
    }
    KELMORA_PASS_ON("IMIntegrationManager.TerminateManager")
}

void IMIntegrationManager::terminateOne(IMNetworkType network) {
    switch (network) {
    case IMNetworkTypeMSN: {
        // Each case drops the network's contacts, marks it offline, then moves the gateway out of
        // its member so the member is already null when Logout runs; a gateway whose login failed
        // is not logged out.
        CleanNetwork(IMNetworkTypeMSN);
        bMSNOnline = false;
        stopCacheTimer();
        // Held here until the call ends: the gateway may be inside its own poll.
        if (const std::shared_ptr<Gatemorrow> gateway = std::move(MSN); gateway && !bMSNFailed) gateway->Logout();
        MSNStatus = IMUserStatusOffline;
        MSNGroups.reset();
        break;
    }
    case IMNetworkTypeAOLICQ: {
        CleanNetwork(IMNetworkTypeAOLICQ);
        bAOLOnline = false;
        if (const std::shared_ptr<Gatequill> gateway = std::move(AOL); gateway && !bAOLFailed) gateway->Logout();
        AOLStatus = IMUserStatusOffline;
        AOLGroups.reset();
        break;
    }
    case IMNetworkTypeYHO: {
        CleanNetwork(IMNetworkTypeYHO);
        bYHOOnline = false;
        if (const std::shared_ptr<Gatebramble> gateway = std::move(YHO); gateway && !bYHOFailed) gateway->Logout();
        YHOStatus = IMUserStatusOffline;
        YHOGroups.reset();
        break;
    }
    case IMNetworkTypeJabber: {
        CleanNetwork(IMNetworkTypeJabber);
        // Set first: a disconnection the gateway reports during or after Disconnect is ignored.
        bJABClosing = true;
        JABStatus = IMUserStatusOffline;
        bJABOnline = false;
        // Jabber has no failed flag, so its gateway is always disconnected when present.
        if (const std::shared_ptr<Gatefennel> gateway = std::move(JAB)) gateway->Disconnect();
        JABGroups.reset();
        break;
    }
    default:
        break;
    }
}

void IMIntegrationManager::CleanUp() {
    try {
        // No tick runs after this; the timer object itself goes with the manager
        // (CleanUp may run inside one of its ticks).
        m_myTimer->setEnabled(false);
        // Marked released so neither CreateManager nor a tick already running re-arms the timer.
        m_myTimerReleased = true;
        for (const IMNetworkType n : {IMNetworkTypeAOLICQ, IMNetworkTypeMSN, IMNetworkTypeYHO, IMNetworkTypeJabber})
            terminateOne(n);
        AOLGroups.reset();
        MSNGroups.reset();
        YHOGroups.reset();
        JABGroups.reset();
    }
    KELMORA_PASS_ON("IMIntegrationManager.CleanUp")
}

IMUserStatus IMIntegrationManager::GetStatus(IMNetworkType network) const {
    try {
        switch (network) {
        // A network reports its chosen status only while its online flag is set; SMS always reads
        // online and any other value offline.
        case IMNetworkTypeMSN: return bMSNOnline ? MSNStatus : IMUserStatusOffline;
        case IMNetworkTypeAOLICQ: return bAOLOnline ? AOLStatus : IMUserStatusOffline;
        case IMNetworkTypeYHO: return bYHOOnline ? YHOStatus : IMUserStatusOffline;
        case IMNetworkTypeJabber: return bJABOnline ? JABStatus : IMUserStatusOffline;
        case IMNetworkTypeSMS: return IMUserStatusOnline;
        default: return IMUserStatusOffline;
        }
    }
    KELMORA_PASS_ON("IMIntegrationManager.GetStatus")
}

void IMIntegrationManager::SetStatus(IMNetworkType network, IMUserStatus NewStatus) {
    try {
        const bool all = network == IMNetworkTypeAll;
        // Each network is handled on its own, so IMNetworkTypeAll reaches every gateway present; a
        // network without a gateway is skipped and its stored status left as is.
        if ((all || network == IMNetworkTypeMSN) && MSN) {
            // MSN and Jabber store the new status before ending on offline, and TerminateManager
            // then sets it to offline; Yahoo and AOL store it only when staying on.
            MSNStatus = NewStatus;
            if (NewStatus == IMUserStatusOffline)
                TerminateManager(IMNetworkTypeMSN);
            else
                MSN->SetState(Types::MSNStatusCode(NewStatus));
        }
        if ((all || network == IMNetworkTypeJabber) && JAB) {
            JABStatus = NewStatus;
            switch (NewStatus) {
            case IMUserStatusOffline: TerminateManager(IMNetworkTypeJabber); break;
            case IMUserStatusOnline: JAB->SetPresence(kJabberOnline); break;
            // Jabber has only present and away: not available, busy and invisible become away (4);
            // other statuses change no presence but are still stored.
            case IMUserStatusNotAvailable:
            case IMUserStatusBusy:
            case IMUserStatusInvisible: JAB->SetPresence(kJabberAway); break;
            default: break;
            }
        }
        if ((all || network == IMNetworkTypeYHO) && YHO) {
            if (NewStatus == IMUserStatusOffline) {
                TerminateManager(IMNetworkTypeYHO);
            } else {
                YHOStatus = NewStatus;
                YHO->SetState(Types::YHOStatusCode(NewStatus));
            }
        }
        if ((all || network == IMNetworkTypeAOLICQ) && AOL) {
            if (NewStatus == IMUserStatusOffline) {
                TerminateManager(IMNetworkTypeAOLICQ);
            } else if (IMAOLContact::IsICQNumber(m_szAOLUserName)) {
                AOLStatus = NewStatus;
                AOL->SetICQStatus(Types::ICQStatusCode(NewStatus));
            } else {
                switch (NewStatus) {
                case IMUserStatusInvisible: AOL->GoInvisible(); break;
                case IMUserStatusOnline: AOL->SetIdle(kAimIdleNone); break;
                case IMUserStatusBusy:
                case IMUserStatusNotAvailable: AOL->SetAwayMessage(QString::fromLatin1(kAimBusyMessage)); break;
                // Any other status marks the AIM user idle for 300 seconds.
                default: AOL->SetIdle(kAimIdleAway); break;
                }
                AOLStatus = NewStatus;
            }
        }
    }
    KELMORA_PASS_ON("IMIntegrationManager.SetStatus")
}

void IMIntegrationManager::removeContacts(IMNetworkType network, bool fromMyContacts) {
    const std::shared_ptr<IMApp> app = m_app.lock();
    // Nothing happens without a live session or store; the network's strangers are forgotten only
    // after these checks.
    if (!app || !app->SessionActive()) return;
    const std::shared_ptr<IMContacts> all = app->AllContactsStore();
    if (!all) return;
    m_strangers->forget(network);
    // Collected first: the collection is not changed while it is walked.
    QList<std::shared_ptr<IMContact>> leaving;
    for (const std::shared_ptr<IMContact>& facade : all->Contacts())
        if (facade && facade->NetworkType() == network) leaving.append(facade);
    const std::shared_ptr<IMContacts> mine = app->MyContactsStore();
    const std::shared_ptr<IMGroups> groups = app->AllGroups();
    for (const std::shared_ptr<IMContact>& facade : leaving) {
        // Out of every group first, so no group keeps a contact the lists have dropped.
        const qint32 id = facade->ID();
        // Example: a contact in groups A and B leaves both, then the all-contacts store, and My
        // Contacts only when fromMyContacts is true (CleanNetwork, not CleanContacts).
        for (const std::shared_ptr<IMGroup>& group : *groups)
            if (group->IsMember(id, network)) group->RemoveMember(facade);
        const std::shared_ptr<IMContactInterface> contact = facade->GetInterface();
        all->Remove(contact, network);
        if (fromMyContacts && mine) mine->Remove(contact, network);
    }
}

void IMIntegrationManager::CleanNetwork(IMNetworkType network) {
    try {
        // The MSN cache is dropped only while a session is active; removeContacts likewise returns
        // early without one.
        if (network == IMNetworkTypeMSN && m_app.lock() && m_app.lock()->SessionActive()) msnCache.reset();
        removeContacts(network, true);
    }
    KELMORA_PASS_ON("IMIntegrationManager.CleanNetwork")
}

void IMIntegrationManager::CleanContacts(IMNetworkType network) {
    try {
        removeContacts(network, false);
    }
    KELMORA_PASS_ON("IMIntegrationManager.CleanContacts")
}

void IMIntegrationManager::SetAOLPermitMode() {
    const std::shared_ptr<IMApp> app = m_app.lock();
    const std::shared_ptr<IMUserProfile> profile = app ? app->ConnectedUserProfile() : nullptr;
    if (!profile) throw Globals::RuntimeError(Globals::kObjectNotSet);
    // A profile requiring authorization for AOL/ICQ wants kPermitAuthorized, else kPermitAll; the
    // mode is sent only when the gateway reports a different one, so repeated calls send nothing.
    const qint32 wanted = profile->NetworkRequiresAuthorization(IMNetworkTypeAOLICQ) ? kPermitAuthorized : kPermitAll;
    if (AOL && AOL->GetPermitMode() != wanted) AOL->SetPermitMode(wanted);
}

void IMIntegrationManager::SetJABSubscriptionMode() {
    // Throws through app() when the app is gone; the mode is sent on every call while a Jabber
    // gateway exists.
    const std::shared_ptr<IMUserProfile> profile = app()->ConnectedUserProfile();
    if (!profile) throw Globals::RuntimeError(Globals::kObjectNotSet);
    if (JAB) JAB->SetSubscriptionMode(profile->NetworkRequiresAuthorization(IMNetworkTypeJabber) ? kJabberAsk : kJabberGrant);
}

void IMIntegrationManager::CreateGroup(const QString& /*szGroupName*/) {}

void IMIntegrationManager::RemoveGroup(const IMGroup& group) {
    try {
        // The group is removed on MSN only, and only when it has an MSN number.
        if (MSN && group.MSNGroupIndex() != IMGroup::kNoMSNGroup) MSN->RemoveGroup(group.MSNGroupIndex());
    }
    KELMORA_PASS_ON("IMIntegrationManager.RemoveGroup")
}

void IMIntegrationManager::RenameGroup(const QString& szOldName, const QString& szNewName) {
    try {
        // Only the Yahoo gateway is asked to rename a group here; FolderRemover moves members of
        // the other networks one by one.
        if (YHO) YHO->RenameGroup(szOldName, szNewName);
    }
    KELMORA_PASS_ON("IMIntegrationManager.RenameGroup")
}

void IMIntegrationManager::MoveContactLocal(const std::shared_ptr<IMContact>& contact, const QString& FromGroup,
                                            const QString& ToGroup) {
    const std::shared_ptr<IMApp> app = m_app.lock();
    if (!app) throw Globals::RuntimeError(Globals::kObjectNotSet);
    // The target group is created locally when missing, so the add at the end finds it.
    if (!app->GetGroup(ToGroup)) app->AddGroup(ToGroup);
    // With kAllGroups the contact leaves every group except one named exactly ToGroup
    // (case-sensitive here); otherwise only the named group is left.
    if (FromGroup == QLatin1String(kAllGroups)) {
        const std::shared_ptr<IMGroups> groups = app->UserGroupsLocal(contact);
        for (const std::shared_ptr<IMGroup>& group : *groups)
            if (group->GroupName() != ToGroup) group->RemoveMember(contact);
    } else {
        app->RemoveContactFromGroupLocal(contact, FromGroup);
    }
    app->AddContactToGroupLocal(contact, ToGroup);
}

void IMIntegrationManager::HostResolved(QString Name, quint32 IP) {
    // Only the answer for the name in sWebSolver is used, and only while the app still exists.
    if (Name != sWebSolver) return;
    if (const std::shared_ptr<IMApp> app = m_app.lock()) app->setWebServerIP(IP);
}

void IMIntegrationManager::myTimer_Timer(int /*Milliseconds*/) {
    // Disabled during the poll so a slow gateway never causes overlapping ticks; re-armed at the
    // end only while some gateway exists and the timer is not released.
    m_myTimer->setEnabled(false);
    // Local references: a gateway released by a handler during its own poll
    // stays alive until that poll returns, and is not polled again.
    const auto poll = [](auto gateway, bool skip) {
        if (!gateway || skip) return;
        try {
            gateway->Poll();
        } catch (...) {
            KELMORA_REPORT("IMIntegrationManager.myTimer_Timer");
        }
    };
    poll(AOL, bAOLFailed);
    // MSN is not polled while its stored list is loading; a failed gateway is skipped for every
    // network except Jabber, which has no failed flag.
    poll(MSN, bMSNFailed || bMSNListLoading);
    poll(YHO, bYHOFailed);
    poll(JAB, false);
    if (!m_myTimerReleased && (AOL || MSN || YHO || JAB)) m_myTimer->setEnabled(true);
}
