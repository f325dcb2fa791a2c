/*
 * Keeps the process-wide debug level. For a line above the threshold it loads and shows the Check
 * Bytes form on demand and then appends the line, so the first such line opens the window.
 */
#include "DebugLog.h"

#include "Types.h"
#include "frmCheckBytes.h"

namespace Brumel {
namespace {

// Starting at 0 keeps window output off until SetDebugLevel raises it.
int g_debugLevel = 0;

void showWindowLine(const QString& text, bool secondBox) {
    frmCheckBytes& form = frmCheckBytes::instance();
    if (!form.IsLoaded()) form.Load();
    if (!form.IsVisible()) form.Show();
    if (secondBox)
        form.AddMsg2(text, true);
    else
        form.AddMsg(text, true);
}

}  // namespace

int DebugLevel() { return g_debugLevel; }

void SetDebugLevel(int level) { g_debugLevel = level; }

void DebugLog(const QString& text) {
    if (g_debugLevel > 0) showWindowLine(text, false);
    Types::LogMessage(text);
}

void DebugLog2(const QString& text) {
    if (g_debugLevel > 1) showWindowLine(text, true);
    Types::LogMessage(text);
}

}  // namespace Brumel
