/*
 * Handles the user's contact searches and additions and the server's answers to them: search
 * results, authorization requests and user information. A private-contact addition is recorded in
 * PendingAdditions under the user name. It completes in UserInfo when the server returns
 * information for that name. SMS contacts are added locally at once, and public-network contacts
 * are handed to the app. Each step of a server answer runs in its own ServerDispatcher::guard
 * step.
 */
#include "ContactSearch.h"

#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMUserProfile.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/ContactRecord.h"
#include "sdk/codec/FieldText.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/IMPrvContact.h"
#include "sdk/session/IMSMSContact.h"
#include "sdk/session/MessageRouter.h"
#include "sdk/codec/SearchParams.h"
#include "sdk/session/ServerDispatcher.h"
#include "sdk/codec/UserParams.h"

namespace {

constexpr qint32 kNoSuchUser = 0;
constexpr qint32 kStatusOnline = 1;
constexpr qint32 kStatusOffline = 0;

std::shared_ptr<IMContacts> newResults(IMApp& app) {
    auto results = std::make_shared<IMContacts>();
    // The results get the app as parent only while the app is owned by a shared_ptr.
    if (const std::shared_ptr<IMApp> self = app.weak_from_this().lock()) results->setParentApp(self);
    return results;
}

std::shared_ptr<IMContacts> allContacts(IMApp& app) {
    std::shared_ptr<IMContacts> all = app.AllContactsStore();
    if (!all) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return all;
}

}  // namespace

void ContactSearch::SearchContacts(const QString& SearchString) {
    if (!m_app.SessionActive()) m_app.Errors().Fail(&ErrorState::ErrorNotConnected);
    // Spaces are trimmed, and the text is limited by kMaxSearchChars and
    // SearchParams::kMaxTextBytes. Text that ends up empty sends no request.
    const QString text =
        FieldText::left(FieldText::trimSpaces(SearchString), kMaxSearchChars, SearchParams::kMaxTextBytes);
    if (text.isEmpty()) return;
    m_app.SendCommand(SessionCommands::CmdSearchContacts, SearchParams::build(text));
}

void ContactSearch::SearchContactsAdvanced(const QString& Username, const QString& FirstName, const QString& LastName,
                                           const QString& Email, bool OnlineOnly) {
    if (!m_app.SessionActive()) m_app.Errors().Fail(&ErrorState::ErrorNotConnected);
    AdvancedSearchParams p;
    p.username = Username;
    p.firstName = FirstName;
    p.lastName = LastName;
    p.email = Email;
    p.onlineOnly = OnlineOnly;
    const QByteArray params = p.build();
    // The results are replaced with an empty collection as the request goes out, so earlier
    // results are not shown for this search.
    m_app.setSearchResults(newResults(m_app));
    m_app.SendCommand(SessionCommands::CmdSearchContactsAdvanced, params);
}

void ContactSearch::AddContact(const QString& Username, IMNetworkType contactType, const QString& GroupName) {
    // This private-network check runs whatever contactType is, so a name already in MyContacts on
    // the private network is rejected on every network.
    if (m_app.IsUserInMyContacts(Username, IMNetworkTypePrivate)) m_app.Errors().Fail(&ErrorState::ErrorUserAlreadyInMyList);
    if (!m_app.SessionActive()) m_app.Errors().Fail(&ErrorState::ErrorNotConnected);
    if (contactType == IMNetworkTypeAll) m_app.Errors().Fail(&ErrorState::ErrorInvalidCall);
    // Adding on a network where the user's own status is offline counts as not connected.
    if (m_app.GetStatus(contactType) == IMUserStatusOffline) m_app.Errors().Fail(&ErrorState::ErrorNotConnected);
    if (Username.isEmpty()) m_app.Errors().Fail(&ErrorState::ErrorInvalidCall);
    if (m_app.IsUserInMyContacts(Username, contactType)) m_app.Errors().Fail(&ErrorState::ErrorUserAlreadyInMyList);
    switch (contactType) {
    case IMNetworkTypePrivate:
        addPrivate(Username, GroupName);
        return;
    case IMNetworkTypeSMS:
        addSms(Username, GroupName);
        return;
    default: {
        QString name = Username;
        m_app.PublicNetworkAddContact(contactType, name, GroupName);
        return;
    }
    }
}

void ContactSearch::addPrivate(const QString& Username, const QString& GroupName) {
    // User names compare without regard to case, here as on the server.
    if (Username.compare(m_app.LoginName(), Qt::CaseInsensitive) == 0) m_app.Errors().Fail(&ErrorState::ErrorInvalidCall);
    // An addition already waiting keeps its group.
    m_app.PendingAdditions().Add(GroupName, Username);
    m_app.SendCommand(SessionCommands::CmdAddContact, UserParams::addContact(Username));
}

void ContactSearch::addSms(const QString& Username, const QString& GroupName) {
    // The server keeps the number and the name as "number|name": a number with
    // "|" would read back split.
    if (Username.contains(QLatin1Char('|'))) m_app.Errors().Fail(&ErrorState::ErrorInvalidCall);
    // A number already in AllContacts is reused, so adding it again only places it in the group.
    const std::shared_ptr<IMContacts> all = allContacts(m_app);
    std::shared_ptr<IMSMSContact> contact =
        std::dynamic_pointer_cast<IMSMSContact>(all->ItemInterface(Username, IMNetworkTypeSMS));
    if (!contact) {
        contact = std::make_shared<IMSMSContact>();
        contact->InitNumber(Username);
        contact->setParent(m_app.weak_from_this().lock());
        all->Add(contact, IMNetworkTypeSMS);
    }
    contact->AddToGroup(GroupName);
    // addSms sends no server command itself; AddOk is raised at once.
    m_app.RaiseAddOk(contact->GetIMC());
}

void ContactSearch::Results(const QByteArray& params) {
    const std::shared_ptr<IMContacts> results = newResults(m_app);
    // A fresh collection replaces the previous results before parsing, so a failed read leaves
    // empty results rather than old ones.
    m_app.setSearchResults(results);
    SearchResultsParams found;
    const std::exception_ptr failure = SearchResultsParams::readInto(params, found);
    const std::shared_ptr<IMUserProfile> profile = m_app.ProfileStore();
    // The user's own entry is left out of the results. Its id is the profile's when a profile
    // exists, otherwise the session's user id.
    const qint32 ownId = profile ? profile->ID() : m_app.UserId();
    for (const SearchResult& r : found.results) {
        ServerDispatcher::guard(ServerDispatcher::kStepSearchResult, [&] {
            std::shared_ptr<IMContactInterface> contact = allContacts(m_app)->ItemInterface(r.id, IMNetworkTypePrivate);
            // A known contact is listed as the stored object. An unknown one gets a new contact
            // that goes into the results but not into AllContacts.
            if (!contact) {
                auto result = std::make_shared<IMPrvContact>();
                result->setParent(m_app.weak_from_this().lock());
                result->InitContactFromSearch(r.id, r.username, r.nick, r.firstName, r.lastName, r.email, r.sex,
                                              r.country, r.age, r.flag);
                contact = result;
            }
            if (r.id != ownId) results->Add(contact, IMNetworkTypePrivate);
        });
    }
    // A read failure is raised only after the results read so far are listed, and SearchCompleted
    // follows in its own step.
    if (failure) ServerDispatcher::guard(ServerDispatcher::kStepSearchRead, [&] { std::rethrow_exception(failure); });
    ServerDispatcher::guard(ServerDispatcher::kStepSearchCompleted, [&] { emit m_app.SearchCompleted(); });
}

void ContactSearch::AskAuthorization(const QByteArray& params) {
    ServerDispatcher::guard(ServerDispatcher::kStepAskAuthorization, [&] {
        // The request is passed on to that user as an internal-channel message with empty text.
        m_app.SendMsgVariant(UserParams::parseUserId(params), QString::fromLatin1(Channels::kInternal),
                             Channels::kAuthorizationAsked, QVariant(QString(QLatin1String(""))), true);
    });
}

void ContactSearch::UserInfo(const QByteArray& params) {
    UserInfoParams info;
    bool read = false;
    ServerDispatcher::guard(ServerDispatcher::kStepUserInfoRead, [&] {
        info = UserInfoParams::parse(params);
        read = true;
    });
    // Nothing else is done when the information cannot be read.
    if (!read) return;
    std::shared_ptr<IMPrvContact> contact;
    ServerDispatcher::guard(ServerDispatcher::kStepUserInfoContact, [&] {
        // "No such user" makes no contact: one with id 0 would stand in AllContacts
        // under the name and hide the real user when he comes.
        if (info.id == kNoSuchUser) return;
        const std::shared_ptr<IMContacts> all = allContacts(m_app);
        contact = std::dynamic_pointer_cast<IMPrvContact>(all->ItemInterface(info.id, IMNetworkTypePrivate));
        // An existing contact is used as it is. Only an unknown id builds a contact from the
        // information, with online status, and stores it in AllContacts.
        if (contact) return;
        ContactRecord record;
        record.username = info.username;
        record.displayName = info.displayName;
        record.firstName = info.firstName;
        record.lastName = info.lastName;
        record.email = info.email;
        record.status = kStatusOnline;
        record.address = info.address;
        contact = std::make_shared<IMPrvContact>();
        contact->setParent(m_app.weak_from_this().lock());
        contact->InitContact(info.id, record.join());
        all->Add(contact, IMNetworkTypePrivate);
    });
    ServerDispatcher::guard(ServerDispatcher::kStepUserInfoAddition, [&] {
        platform::Collection2<QString>& pending = m_app.PendingAdditions();
        // Information that answers no pending addition skips this step. A pending entry is removed
        // before it is used, so each addition completes once.
        if (!pending.Exists(info.username)) return;
        const QString group = pending.Item(info.username);
        pending.Remove(info.username);
        // No contact means the server reported no such user, so the addition fails.
        if (!contact) {
            m_app.RaiseAddFailed(info.username, IMNetworkTypePrivate);
            return;
        }
        // The contact is set offline before it joins the group named when the addition was
        // requested.
        contact->setStatus(kStatusOffline);
        contact->AddToGroup(group);
    });
    // Messages that waited for this sender are delivered now, stored ones first,
    // also when the information answered an addition.
    ServerDispatcher::guard(ServerDispatcher::kStepUserInfoDelivery, [&] {
        if (!contact) return;
        // Taking the entry removes it, so each waiting packet is replayed once, through the same
        // path as a packet just received.
        const std::shared_ptr<IMUnknownContact> entry = m_app.Messages().TakeUnknownSender(info.id);
        if (!entry) return;
        for (const QByteArray& packet : entry->PendingStore) m_app.Server_PacketReceived(packet);
        for (const QByteArray& packet : entry->Pending) m_app.Server_PacketReceived(packet);
    });
}
