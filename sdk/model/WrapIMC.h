#pragma once
// The facade factory: one facade per contact while the session knows it.
#include "sdk/model/IMContact.h"

#include <memory>

namespace Types {

// The facade the session keeps for the contact (GetIMC), else a new facade around it.
std::shared_ptr<IMContact> WrapIMC(const std::shared_ptr<IMContactInterface>& contact);

}  // namespace Types
