// The gateway manager's makers of public-network contacts.
#include "IMIntegrationManager.h"

#include "sdk/gateway/IMAOLContact.h"
#include "sdk/gateway/IMJabberContact.h"
#include "sdk/gateway/IMMSNContact.h"
#include "sdk/gateway/IMYHOContact.h"
#include "sdk/gateway/StrangerContacts.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/session/IMApp.h"

// Reported as "IMIntegrationManager." followed by the handler's name.
void IMIntegrationManager::reportHandlerFailure(const char* handler) {
    Globals::ReportError(QStringLiteral("IMIntegrationManager.") + QString::fromLatin1(handler));
}

// Appends " - " and the given number, for example "IMIntegrationManager.AOL_Online - 12". With
// described, it also appends the current exception's description, so that form belongs inside a
// catch.
void IMIntegrationManager::reportHandlerFailureAt(const char* handler, int line, bool described) {
    QString procedure = QStringLiteral("IMIntegrationManager.") + QString::fromLatin1(handler) +
                        QStringLiteral(" - ") + QString::number(line);
    if (described)
        procedure += QStringLiteral("\r\n") +
                     platform::toError(std::current_exception(), QString::fromLatin1(Globals::kLibraryName)).description();
    Globals::ReportError(procedure);
}

// Only the three public networks are built here; any other network throws ObjectNotSet.
// shared_from_this needs the manager to be owned by a shared_ptr.
std::shared_ptr<PublicNetworkContact> IMIntegrationManager::makeContact(IMNetworkType network, const QString& name) {
    std::shared_ptr<PublicNetworkContact> contact;
    switch (network) {
    case IMNetworkTypeAOLICQ: contact = std::make_shared<IMAOLContact>(shared_from_this()); break;
    case IMNetworkTypeMSN: contact = std::make_shared<IMMSNContact>(shared_from_this()); break;
    case IMNetworkTypeYHO: contact = std::make_shared<IMYHOContact>(shared_from_this()); break;
    default: throw Globals::RuntimeError(Globals::kObjectNotSet);
    }
    contact->SetUsername(name);
    return contact;
}

// A found contact must be a PublicNetworkContact or the call throws. A new one joins all contacts
// only, not own contacts. heardFrom is told in both cases whether the contact was made, and made
// is filled only when given.
std::shared_ptr<PublicNetworkContact> IMIntegrationManager::knownOrStranger(IMNetworkType network, const QString& name,
                                                                           const QString& displayName, bool* made) {
    const std::shared_ptr<IMApp> a = app();
    if (const std::shared_ptr<IMContactInterface> found = a->cAllContacts(name, network)) {
        if (made) *made = false;
        auto contact = std::dynamic_pointer_cast<PublicNetworkContact>(found);
        if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
        heardFrom(network, name, false);
        return contact;
    }
    if (made) *made = true;
    std::shared_ptr<PublicNetworkContact> contact = makeContact(network, name);
    contact->iDisplayName = displayName;
    a->AllContacts()->Add(contact, network);
    a->GetRenamed(*contact);
    heardFrom(network, name, true);
    return contact;
}

void IMIntegrationManager::heardFrom(IMNetworkType network, const QString& name, bool made) {
    m_strangers->heard(*app(), network, name, made);
}

std::shared_ptr<IMContactInterface> IMIntegrationManager::NewContact(IMNetworkType network, const QString& Username,
                                                                     const QString& GroupName) {
    switch (network) {
    case IMNetworkTypeJabber: {
        auto jabber = std::make_shared<IMJabberContact>(shared_from_this(), Username);
        jabber->iDisplayName = Username;
        return jabber;
    }
    case IMNetworkTypeMSN: {
        // The MSN name is cut to kMsnNameLength and blanks become underscores, so "ann lee" gives
        // "ann_lee". With no group given, iDestGrp is kNoGroupWanted.
        const QString name = Username.left(kMsnNameLength).replace(QLatin1Char(' '), QLatin1Char('_'));
        auto msn = std::static_pointer_cast<IMMSNContact>(makeContact(network, name));
        msn->iDisplayName = name;
        msn->iDestGrp = GroupName.isEmpty() ? QString::fromLatin1(IMMSNContact::kNoGroupWanted) : GroupName;
        return msn;
    }
    case IMNetworkTypeAOLICQ:
    case IMNetworkTypeYHO: {
        // Nothing here adds the new contact to any list; that is left to the caller.
        std::shared_ptr<PublicNetworkContact> contact = makeContact(network, Username);
        contact->iDisplayName = Username;
        return contact;
    }
    // An unknown network gives null here, where makeContact would throw.
    default: return nullptr;
    }
}

// 0 is online, 3 is busy and 4 or more is not available. Every other code, negatives included, is
// offline.
IMContactStatus IMIntegrationManager::MSNContactStatus(qint32 code) {
    switch (code) {
    case 0: return IMContactStatusOnline;
    case 3: return IMContactStatusBusy;
    default: return code >= 4 ? IMContactStatusNotAvailable : IMContactStatusOffline;
    }
}

// 0 and 14 are online, 12 is offline and 2 is busy. Every other code is not available.
IMContactStatus IMIntegrationManager::YHOContactStatus(qint32 code) {
    switch (code) {
    case 0:
    case 14: return IMContactStatusOnline;
    case 12: return IMContactStatusOffline;
    case 2: return IMContactStatusBusy;
    default: return IMContactStatusNotAvailable;
    }
}
