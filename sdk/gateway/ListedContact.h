#pragma once
// Inside the gateway manager: a listed contact of one network as its own class.
#include "sdk/gateway/IMIntegrationManager.h"
#include "sdk/model/Globals.h"
#include "sdk/session/IMApp.h"

template <typename C>
std::shared_ptr<C> IMIntegrationManager::listedContact(const QString& name, IMNetworkType network, bool mineOnly) {
    const std::shared_ptr<IMApp> a = app();
    const std::shared_ptr<IMContactInterface> found =
        mineOnly ? a->cMyContacts(name, network) : a->cAllContacts(name, network);
    if (!found) return nullptr;
    // A network's lists hold only that network's contact class.
    std::shared_ptr<C> contact = std::dynamic_pointer_cast<C>(found);
    if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return contact;
}

// A contact of a network as that network's class; a foreign object there fails.
template <typename C, typename From>
std::shared_ptr<C> asNetworkContact(const std::shared_ptr<From>& contact) {
    std::shared_ptr<C> typed = std::dynamic_pointer_cast<C>(contact);
    if (!typed) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return typed;
}
