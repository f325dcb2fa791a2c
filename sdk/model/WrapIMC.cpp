/*
 * Reuses the facade GetIMC gives, so callers share one object; otherwise it wraps the contact in a
 * new facade. A null contact throws ObjectNotSet.
 */
#include "WrapIMC.h"

#include "platform/Error.h"
#include "sdk/model/Globals.h"

namespace Types {

std::shared_ptr<IMContact> WrapIMC(const std::shared_ptr<IMContactInterface>& contact) {
    if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    if (std::shared_ptr<IMContact> kept = contact->GetIMC()) return kept;
    auto facade = std::make_shared<IMContact>();
    facade->SetInterface(contact);
    return facade;
}

}  // namespace Types
