#include "InstallRun.h"

#include "platform/Dialogs.h"

void RunSignatureInstall() { platform::logLine(QStringLiteral("Sabrel: signature install run")); }
