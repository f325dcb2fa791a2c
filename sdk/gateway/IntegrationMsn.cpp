// The gateway manager's handlers of the MSN gateway's events, and the queue in
// which the forward list waits until the MSN login is complete. Each handler
// reports a failure of one of its steps under its own name and goes on.
#include "IMIntegrationManager.h"

#include "sdk/gateway/Gatemorrow.h"
#include "sdk/gateway/GatewayText.h"
#include "sdk/gateway/IMMSNContact.h"
#include "sdk/gateway/ListedContact.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"

#include <cmath>

namespace {

// Log kind and direction passed to SaveToLog with each received MSN message.
constexpr qint16 kLogKind = 151;
constexpr quint8 kDirectionReceived = 0;
constexpr char kMessageReceived[] = "Message Received";
// Group number of the MSN root group. It is also the status used when a queued entry has no fourth
// field.
constexpr char kRootNumber[] = "0";
// Interval of the drain timer in milliseconds, between batches of queued list entries.
constexpr int kDrainMs = 100;

// Returns the zero-based '|' field, or an empty string when the entry has fewer fields. For
// example, "bob|2|Bob" with index 1 gives "2".
QString field(const QString& entry, int index) { return entry.section(QLatin1Char('|'), index, index); }

// One queued entry per user and group.
QString cacheKey(const QString& user, const QString& group) { return user + QLatin1Char('|') + group; }

// The leading number of a text, as the error codes and status texts carry it.
qint32 leadingNumber(const QString& text) {
    // Takes an optional sign followed by digits and stops at the first other character. For
    // example, "207abc" gives 207. Text that starts with no digit gives 0, which MSN_MSNError
    // treats as an unlisted code.
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+'))) ++end;
    while (end < t.size() && t[end].isDigit()) ++end;
    return t.left(end).toInt();
}

}  // namespace

// While online, the entry is placed at once, with "0" as its status text, so an existing contact
// keeps its status. Before that, the entry is queued as user|group|friendly name until the drain
// timer places it.
void IMIntegrationManager::MSN_MSNAddToFL2(const QString& szUser, const QString& szFriendlyUser,
                                           const QString& szGroup) {
    // A failure is reported with the line of the step that failed.
    if (bMSNOnline) {
        guardAt("MSN_MSNAddToFL2", __LINE__, false,
                [&] { AddUserToFolderMSN(szUser, szFriendlyUser, szGroup, QString::fromLatin1(kRootNumber)); });
        return;
    }
    guardAt("MSN_MSNAddToFL2", __LINE__, false, [&] {
        // The queue is made on the first entry and reset by the drain once it empties.
        if (!msnCache) msnCache = std::make_shared<platform::Collection2<QString>>();
        // A repeated entry for the same group stays once; another group is a
        // second membership and is kept.
        msnCache->Add(szUser + QLatin1Char('|') + szGroup + QLatin1Char('|') + szFriendlyUser,
                      cacheKey(szUser, szGroup));
    });
}

// Server number "0" is the local root group; any other name is stored lowercased. A new group is
// announced with the server's spelling. For example, ("Friends", "2") gives local group "friends",
// number 2, and registry key "2", which AddUserToFolderMSN later looks up.
void IMIntegrationManager::MSN_MSNAddGroup(const QString& GroupName, const QString& groupIndex) {
    guard("MSN_MSNAddGroup", [&] {
        const std::shared_ptr<IMApp> a = app();
        const bool root = groupIndex == QLatin1String(kRootNumber);
        const QString name = root ? QString() : GroupName;
        std::shared_ptr<IMGroup> group = a->GetGroup(name.toLower());
        if (!group) {
            group = a->AddGroup(name.toLower());
            a->RaiseGroupReceived(name);
        }
        // Set even on an existing group, so a group made locally gets its server number here.
        group->setMSNGroupIndex(groupIndex.toInt());
        // The first group registered under a number keeps it.
        if (MSNGroups && !MSNGroups->Exists(groupIndex)) MSNGroups->Add(group, groupIndex);
    });
}

// The flags are set before Connected, so its listeners see MSN online. The queued forward list is
// drained afterwards by the timer.
void IMIntegrationManager::MSN_MSNOnline() {
    bMSNOnline = true;
    MSNStatus = IMUserStatusOnline;
    guardAt("MSN_MSNOnline", __LINE__, true, [&] { emit Connected(IMNetworkTypeMSN); });
    // The manager may have been ended or signed on again inside Connected.
    if (!MSN || !bMSNOnline) return;
    cacheTimer = std::make_unique<Tickwell::TickTimer>();
    connect(cacheTimer.get(), &Tickwell::TickTimer::Timer, this, &IMIntegrationManager::cacheTimer_Timer);
    bMSNListLoading = true;
    cacheTimer->setInterval(kDrainMs);
    cacheTimer->setEnabled(true);
}

// True only while the drain timer is running, that is, between ticks while queued entries remain.
bool IMIntegrationManager::MsnListDraining() const { return cacheTimer && cacheTimer->Enabled(); }

void IMIntegrationManager::stopCacheTimer() {
    if (cacheTimer) cacheTimer->setEnabled(false);
}

// The timer is stopped first, so it cannot fire again while a batch runs, and is re-enabled at the
// end only if entries remain. Each tick places up to kMsnBatch entries, always taking the first
// one.
void IMIntegrationManager::cacheTimer_Timer(int /*Milliseconds*/) {
    stopCacheTimer();
    const auto raiseCompleted = [this] {
        guard("cacheTimer_Timer", [&] { app()->RaisePublicNetworkContactListCompleted(IMNetworkTypeMSN); });
    };
    // The forward list arrived empty: the list is reported complete at once.
    if (!msnCache) {
        bMSNListLoading = false;
        return raiseCompleted();
    }
    if (msnCache->Count() == 0) {
        // The application hears of the list first; polling resumes after.
        raiseCompleted();
        bMSNListLoading = false;
        return;
    }
    for (int placed = 0; placed < kMsnBatch; ++placed) {
        // Handlers reached through AddUserToFolderMSN can reset or replace msnCache. This copy
        // keeps the collection alive, and the check after the step stops the tick if msnCache
        // changed.
        const std::shared_ptr<platform::Collection2<QString>> cache = msnCache;
        if (!cache || cache->Count() == 0) break;
        const QString entry = cache->Item(1);
        const std::optional<QString> key = cache->KeyAt(1);
        // An entry that cannot be placed is reported and skipped: the list
        // still completes and MSN is polled again.
        guard("cacheTimer_Timer", [&] {
            // For example, "bob|2|Bob" has two bars and gives status "0", while "bob|2|Bob|3", as
            // rewritten by MSN_MSNUserStatus2, gives "3". The fields go in as user, friendly name,
            // group number, and status.
            const QString status = entry.count(QLatin1Char('|')) >= 3 ? field(entry, 3) : QString::fromLatin1(kRootNumber);
            AddUserToFolderMSN(field(entry, 0), field(entry, 2), field(entry, 1), status);
        });
        if (msnCache != cache) return;
        // Removed by key when the entry has one, otherwise by position.
        key ? cache->Remove(*key) : cache->Remove(1);
        if (cache->Count() == 0) {
            raiseCompleted();
            bMSNListLoading = false;
            msnCache.reset();
            // Once the whole list is placed, every MSN contact not offline has its status raised
            // again, after the completed event.
            guard("cacheTimer_Timer", [&] {
                const std::shared_ptr<IMApp> a = app();
                for (const std::shared_ptr<IMContact>& contact : a->MyContacts()->Contacts())
                    if (contact->NetworkType() == IMNetworkTypeMSN && contact->Status() != IMContactStatusOffline)
                        a->RaiseStatusChanged(contact);
            });
            return;
        }
    }
    if (cacheTimer && msnCache && msnCache->Count() > 0) cacheTimer->setEnabled(true);
}

// The group number is resolved through the MSN registry. An unknown number, or "0", goes to the
// root group, which is made if missing. The status text is read as a number and rounded, so "2.6"
// gives 3 and unreadable text gives 0.
void IMIntegrationManager::AddUserToFolderMSN(const QString& user, const QString& friendlyName,
                                              const QString& groupNumber, const QString& status) {
    try {
        const std::shared_ptr<IMApp> a = app();
        std::shared_ptr<IMGroup> target = MSNGroups ? MSNGroups->Item(groupNumber) : nullptr;
        if (!target || groupNumber == QLatin1String(kRootNumber)) {
            target = a->GetGroup(QString());
            if (!target) target = a->AddGroup(QString());
        }
        const QString targetName = target->GroupName();
        const qint32 statusValue = qint32(std::lround(status.trimmed().toDouble()));
        std::shared_ptr<IMMSNContact> contact = listedContact<IMMSNContact>(user, IMNetworkTypeMSN, true);
        // Not found by the first lookup: the contact either joins the list for the first time or
        // is made new.
        if (!contact) {
            // A contact known from a message or a request is the one that joins the list.
            contact = listedContact<IMMSNContact>(user, IMNetworkTypeMSN);
            // Taken off the list by the session: the entry is not placed again.
            if (contact && contact->bOffList) return;
            // A newly made contact is cast to the MSN type without a check.
            if (!contact) contact = std::static_pointer_cast<IMMSNContact>(makeContact(IMNetworkTypeMSN, user));
            contact->iStatus = statusValue;
            contact->iDisplayName = friendlyName;
            contact->iInServer = true;
            a->AllContacts()->Add(contact, IMNetworkTypeMSN);
            a->MyContacts()->Add(contact, IMNetworkTypeMSN);
            a->GetRenamed(*contact);
            a->AddContactToGroupLocal(contact->GetIMC(), targetName);
            a->RaiseContactReceivedToMyContacts(contact->GetIMC());
            a->RaiseContactReceivedToGroup(contact->GetIMC(), targetName);
            return;
        }
        // A status of 0 keeps the current one; the online MSN_MSNAddToFL2 path always passes 0.
        if (statusValue != 0) contact->iStatus = statusValue;
        contact->iInServer = true;
        // iDestGrp drives the outcome. Empty adds another group. kNoGroupWanted means the root
        // group. kAddDone does nothing more. Any other value names the group the add was meant
        // for.
        const QString wanted = contact->iDestGrp;
        if (wanted.isEmpty()) {
            // A further group of a contact from the server's list.
            a->AddContactToGroupLocal(contact->GetIMC(), targetName);
            a->RaiseContactReceivedToGroup(contact->GetIMC(), targetName);
        } else if (wanted == QLatin1String(IMMSNContact::kNoGroupWanted)) {
            a->AddContactToGroupLocal(contact->GetIMC(), QString());
            contact->iDestGrp = QString::fromLatin1(IMMSNContact::kAddDone);
            a->RaiseAddOk(contact->GetIMC());
        } else if (wanted != QLatin1String(IMMSNContact::kAddDone)) {
            const std::shared_ptr<IMGroup> group = a->GetGroup(wanted);
            if (!group) throw Globals::RuntimeError(Globals::kObjectNotSet);
            // The wanted group still has no server number, so the contact waits as pending and
            // iDestGrp is left unchanged.
            if (group->MSNGroupIndex() == IMGroup::kNoMSNGroup) {
                group->AddPendingContact(contact->GetIMC());
            } else {
                if (!MSN) throw Globals::RuntimeError(Globals::kObjectNotSet);
                MSN->AddUserToGroup(contact->iUsername, group->MSNGroupIndex());
                contact->iDestGrp = QString::fromLatin1(IMMSNContact::kAddDone);
                a->RaiseAddOk(contact->GetIMC());
            }
        }
    }
    KELMORA_PASS_ON("IMIntegrationManager.AddUserToFolderMSN")
}

// Queued entries for the user, matched case-insensitively, are rewritten as user|group|name|mapped
// status. Each is removed and put back at the same position, or appended if it was last, so the
// drain order is kept. Entries without a key are skipped.
void IMIntegrationManager::MSN_MSNUserStatus2(const QString& szUser, qint32 iStatus,
                                              const QString& szUserFriendlyName) {
    guard("MSN_MSNUserStatus2", [&] {
        const IMContactStatus mapped = MSNContactStatus(iStatus);
        if (msnCache) {
            // Every queued entry of the user: the contact is made with this status and name.
            for (int i = 1; i <= msnCache->Count(); ++i) {
                const QString entry = msnCache->Item(i);
                const std::optional<QString> key = msnCache->KeyAt(i);
                if (!key || field(entry, 0).compare(szUser, Qt::CaseInsensitive) != 0) continue;
                const QString updated = field(entry, 0) + QLatin1Char('|') + field(entry, 1) + QLatin1Char('|') +
                                        szUserFriendlyName + QLatin1Char('|') + QString::number(mapped);
                msnCache->Remove(*key);
                if (i <= msnCache->Count())
                    msnCache->Add(updated, *key, i);
                else
                    msnCache->Add(updated, *key);
            }
        }
        // Only a listed contact is updated. An empty name keeps the display name but, against a
        // non-empty old name, still counts as a change, so the event is raised.
        const std::shared_ptr<IMMSNContact> contact = listedContact<IMMSNContact>(szUser, IMNetworkTypeMSN);
        if (!contact) return;
        const QString previous = contact->iDisplayName;
        if (!szUserFriendlyName.isEmpty()) contact->iDisplayName = szUserFriendlyName;
        if (mapped != contact->Status() || szUserFriendlyName != previous) {
            contact->setStatus(mapped);
            app()->RaiseStatusChanged(contact->GetIMC());
        }
    });
}

void IMIntegrationManager::MSN_MSNIMReceived(const QString& szUsername, const QString& szMsg) {
    guard("MSN_MSNIMReceived", [&] {
        // The log write has its own guard, so a failure there still lets the message be delivered.
        const std::shared_ptr<PublicNetworkContact> contact = knownOrStranger(IMNetworkTypeMSN, szUsername, szUsername);
        // MSN sends plain text: the application gets it as it came (a "<" is
        // no tag there); only the log copy goes through the markup conversion.
        const QString logged = GatewayText::ReceivedText(szMsg);
        guard("MSN_MSNIMReceived", [&] {
            SaveToLog(kLogKind, contact->ID(), contact->Username(), QString::fromLatin1(kMessageReceived), logged,
                      kDirectionReceived);
        });
        app()->iIntegrationManager_MsgReceived(*contact, szMsg);
    });
}

void IMIntegrationManager::MSN_MSNError(const QString& szError) {
    // The code is the leading number before the first ':', and the description is the text between
    // the first and second ':'. For example, "20004:Busy:x" gives 20004 and "Busy". The cases that
    // return skip the stopCacheTimer call at the end.
    const qint32 code = leadingNumber(szError.section(QLatin1Char(':'), 0, 0));
    const QString description = szError.contains(QLatin1Char(':')) ? szError.section(QLatin1Char(':'), 1, 1) : QString();
    const auto fail = [&](IMErrorCode reason, const QString& text) {
        guard("MSN_MSNError", [&] { app()->RaisePublicNetworkConnectionFailed(IMNetworkTypeMSN, reason, text); });
    };
    const auto end = [&] {
        bMSNFailed = true;
        bMSNOnline = false;
        guard("MSN_MSNError", [&] { CleanNetwork(IMNetworkTypeMSN); });
        guard("MSN_MSNError", [&] { TerminateManager(IMNetworkTypeMSN); });
    };
    switch (code) {
    case 20003:
        fail(IMErrorCode_ServerRefused, QStringLiteral("Username or Password incorrect"));
        end();
        break;
    case 20004:
        fail(IMErrorCode_Other, description);
        end();
        break;
    case 20005: {
        // The pending add is forgotten and the network cleaned up. A disconnect is signalled only
        // if the session had been online.
        LastMSNAdd.clear();
        bMSNFailed = true;
        guard("MSN_MSNError", [&] { CleanNetwork(IMNetworkTypeMSN); });
        if (bMSNOnline) {
            MSNStatus = IMUserStatusOffline;
            bMSNOnline = false;
            guard("MSN_MSNError", [&] { TerminateManager(IMNetworkTypeMSN); });
            guard("MSN_MSNError", [&] { emit Disconnected(IMNetworkTypeMSN); });
        }
        break;
    }
    // The add named by LastMSNAdd failed; the session stays up.
    case 205:
        guard("MSN_MSNError", [&] { app()->RaiseAddFailed(LastMSNAdd, IMNetworkTypeMSN); });
        LastMSNAdd.clear();
        return;
    case 219:
    case 215:
    case 201: return;
    // Any other code cleans up, ends the manager and reports a disconnect, but only if the session
    // was online. It is marked failed in either case.
    default:
        if (bMSNOnline) {
            guard("MSN_MSNError", [&] { CleanNetwork(IMNetworkTypeMSN); });
            guard("MSN_MSNError", [&] { TerminateManager(IMNetworkTypeMSN); });
            guard("MSN_MSNError", [&] { app()->RaiseDisconnectedFromNetwork(IMNetworkTypeMSN); });
        }
        bMSNFailed = true;
        bMSNOnline = false;
        break;
    }
    stopCacheTimer();
}

// The network is always cleaned up, and Disconnected is emitted only if the session was online.
// The drain timer is stopped so queued entries are not placed after the connection is gone.
void IMIntegrationManager::MSN_MSNLostConnection() {
    LastMSNAdd.clear();
    bMSNFailed = true;
    guard("MSN_MSNLostConnection", [&] { CleanNetwork(IMNetworkTypeMSN); });
    if (bMSNOnline) {
        MSNStatus = IMUserStatusOffline;
        bMSNOnline = false;
        guard("MSN_MSNLostConnection", [&] { emit Disconnected(IMNetworkTypeMSN); });
    }
    stopCacheTimer();
}

// Emits ConnectionFailed with an empty text.
void IMIntegrationManager::MSN_MSNNoPassport() {
    guard("MSN_MSNNoPassport", [&] { emit ConnectionFailed(IMNetworkTypeMSN, IMErrorCode_ServerRefused, QString()); });
}

// Typing from a sender that is not listed is ignored.
void IMIntegrationManager::MSN_MSNTyping(const QString& szUsername) {
    guard("MSN_MSNTyping", [&] {
        const std::shared_ptr<IMMSNContact> contact = listedContact<IMMSNContact>(szUsername, IMNetworkTypeMSN);
        if (!contact) return;
        ReceivedTyping(*contact, true);
        contact->RestartHeIsTyping();
    });
}

// Only stored; no event is raised.
void IMIntegrationManager::MSN_MyFriendlyNameReceived(const QString& szStoredFriendlyName) {
    savedMFN = szStoredFriendlyName;
}

void IMIntegrationManager::MSN_AuthorizationRequest(const QString& szUsername) {
    guard("MSN_AuthorizationRequest", [&] {
        app()->RaiseAuthorizationRequest(*knownOrStranger(IMNetworkTypeMSN, szUsername, szUsername));
    });
}

// The sender becomes, or stays, a contact marked as being on the reverse list, and the application
// hears of it under his contacts.
void IMIntegrationManager::MSN_MSNAddToAL(const QString& szUser, const QString& szFriendlyUser) {
    guard("MSN_MSNAddToAL", [&] {
        bool made = false;
        const auto contact =
            asNetworkContact<IMMSNContact>(knownOrStranger(IMNetworkTypeMSN, szUser, szFriendlyUser, &made));
        contact->iInReverse = true;
        // A new contact had its rename applied when it was made.
        if (!made) app()->GetRenamed(*contact);
        app()->RaiseContactReceivedToHisContacts(contact->GetIMC());
    });
}

// Incoming file offers are declined by id whenever the MSN gateway exists; the other arguments are
// unused.
void IMIntegrationManager::MSN_FileTransferReceived(const QString& /*szUser*/, const QString& /*szFileName*/,
                                                    qint32 /*iFileSize*/, const QString& szFileId) {
    guard("MSN_FileTransferReceived", [&] {
        if (MSN) MSN->DeclineFile(szFileId);
    });
}
