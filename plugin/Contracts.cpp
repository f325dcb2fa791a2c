// The contracts' destructors live here, so their type information lives in this library.
#include "plugin/TApp.h"
#include "plugin/TBtnH.h"
#include "plugin/TCmdH.h"
#include "plugin/TObj.h"
#include "plugin/TObjH.h"
#include "plugin/TPI.h"

namespace Plugwell {

TAppV1::~TAppV1() = default;
TApp::~TApp() = default;
TPI::~TPI() = default;
TObj::~TObj() = default;
TObjH::~TObjH() = default;
TCmdH::~TCmdH() = default;
TBtnH::~TBtnH() = default;

}  // namespace Plugwell
