/*
 * Keeps each contact facade in two keyed lists at once, one by network and user name, one by
 * network and numeric identifier, so the same object is found either way. Add wraps an interface
 * into its facade and files it under both keys. Remove derives both keys again from the interface
 * and drops them. Item refuses IMNetworkTypeAll, then hands over to Item2, which picks the list by
 * the variant's type. ItemInterface unwraps what Item2 finds, and Count and iteration read only
 * the name list.
 */
#include "IMContacts.h"

#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/SessionLink.h"
#include "sdk/model/WrapIMC.h"

IMContacts::IMContacts() : m_byName(Globals::CollectionReporter()), m_byId(Globals::CollectionReporter()) {}

IMContacts::~IMContacts() = default;

QString IMContacts::NameKey(IMNetworkType netType, const QString& username) {
    // The network number in front keeps one user name on two networks under two different keys.
    return QString::number(netType) + QLatin1Char(':') + username;
}

QString IMContacts::IdKey(IMNetworkType netType, qint32 id) {
    return QString::number(netType) + QLatin1Char(':') + QString::number(id);
}

// Public entry point: the network check below runs before any lookup, and Item2 skips it.
std::shared_ptr<IMContact> IMContacts::Item(const QVariant& UsernameOrID, IMNetworkType netType) const {
    if (netType == IMNetworkTypeAll) {
        if (const std::shared_ptr<SessionLink> app = m_parent.lock()) {
            app->Errors().ErrorInvalidCall();
            app->Errors().RaiseLastError();
        }
        // Without a session the same error is raised without being stored.
        ErrorState local;
        local.ErrorInvalidCall();
        local.RaiseLastError();
    }
    // Reached when netType names a single network, since both error paths above end by raising.
    return Item2(UsernameOrID, netType);
}

// Only the name list is counted, and the two lists can differ when a key was already present in
// one of them.
qint32 IMContacts::Count() const { return m_byName.Count(); }

std::shared_ptr<IMContact> IMContacts::Item2(const QVariant& UsernameOrID, IMNetworkType netType) const {
    try {
        // Only an exact Int variant searches by identifier; a qint64, or a string holding digits
        // such as "1234567", goes to default or to the name lookup.
        switch (UsernameOrID.typeId()) {
        case QMetaType::Int:
            return m_byId.Item(IdKey(netType, UsernameOrID.toInt()));
        case QMetaType::QString:
            return m_byName.Item(NameKey(netType, UsernameOrID.toString()));
        default:
            return {};
        }
    }
    KELMORA_PASS_ON("IMContacts.Item2")
}

void IMContacts::Add(const std::shared_ptr<IMContactInterface>& contact, IMNetworkType netType) {
    try {
        // The facade is made once and the same object goes into both lists, so either lookup
        // returns the identical pointer.
        const std::shared_ptr<IMContact> facade = Types::WrapIMC(contact);
        const qint32 id = contact->ID();
        const QString username = contact->Username();
        // A key already present leaves that list as it is.
        m_byId.Add(facade, IdKey(netType, id));
        m_byName.Add(facade, NameKey(netType, username));
    }
    KELMORA_PASS_ON("IMContacts.Add")
}

void IMContacts::Remove(const std::shared_ptr<IMContactInterface>& contact, IMNetworkType netType) {
    // A null contact fails before any key is read from it.
    if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    const QString username = contact->Username();
    const qint32 id = contact->ID();
    // Both keys come from the contact's current user name and identifier, so they must match the
    // values it had when it was added.
    m_byName.Remove(NameKey(netType, username));
    m_byId.Remove(IdKey(netType, id));
}

std::shared_ptr<IMContactInterface> IMContacts::ItemInterface(const QVariant& UsernameOrID,
                                                              IMNetworkType netType) const {
    const std::shared_ptr<IMContact> facade = Item2(UsernameOrID, netType);
    // Nothing found gives a null interface rather than failing.
    return facade ? facade->GetInterface() : nullptr;
}
