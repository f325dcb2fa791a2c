#pragma once
// One replaceable hook for every window a library would show: message boxes,
// the error form, debug windows. Without a widgets application the text goes to
// the log and the call returns at once; tests install a recorder. No library
// call ever waits for a person unless a real widgets application runs.
#include <QString>

#include <functional>

namespace platform {

enum class DialogKind { MessageBox, ErrorForm, DebugWindow };

// Answers, as the system's message boxes give them.
inline constexpr int kDialogOk = 1;

struct DialogRequest {
    DialogKind kind = DialogKind::MessageBox;
    QString title;
    QString text;
    bool modal = true;
    // For windows a library builds itself (error form, debug window): shows the
    // real window. Called by the default hook only when a widgets application runs.
    std::function<void()> present;
};

using DialogHook = std::function<int(const DialogRequest&)>;

// Shows (or logs, or records) a window; gives the button the user pressed.
int showDialog(const DialogRequest& request);

// Replaces the hook; an empty hook restores the default. Gives the previous one.
DialogHook setDialogHook(DialogHook hook);

// True when a widgets application runs, so windows can really be shown.
bool widgetsAvailable();

// Diagnostics of the libraries that are not events: one line in the log.
void logLine(const QString& text);

// Installs a hook for the lifetime of a scope (for tests).
class DialogHookScope {
public:
    explicit DialogHookScope(DialogHook hook) : m_previous(setDialogHook(std::move(hook))) {}
    ~DialogHookScope() { setDialogHook(std::move(m_previous)); }
    DialogHookScope(const DialogHookScope&) = delete;
    DialogHookScope& operator=(const DialogHookScope&) = delete;

private:
    DialogHook m_previous;
};

}  // namespace platform
