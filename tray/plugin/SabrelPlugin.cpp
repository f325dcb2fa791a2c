// The program's plug-in class as the root object of a Qt plug-in library, found by a host
// through the plug-in interface's identity.
#include "tray/TPI.h"

#include <QtPlugin>

class SabrelPlugin : public TPI {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "{1E4B6E8D-6729-4399-B6EB-6F15BDD9F10A}")
    Q_INTERFACES(Plugwell::TPI Plugwell::TBtnH Plugwell::TCmdH Plugwell::TObjH)
};

#include "SabrelPlugin.moc"
