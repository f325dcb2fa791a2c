#pragma once
// Helpers shared by the tests: waiting on the event loop, recording dialogs.
#include "platform/Dialogs.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace testing_support {

// Runs the event loop until the predicate holds or the nominal time-out (in
// platform::Clock milliseconds) passes; gives the predicate's last value.
bool waitUntil(const std::function<bool()>& predicate, int nominalTimeoutMs = 5000);

// Runs the event loop for a nominal number of milliseconds.
void runFor(int nominalMs);

// Records every dialog instead of showing it, for the lifetime of the object.
class DialogRecorder {
public:
    DialogRecorder();
    const QList<platform::DialogRequest>& requests() const { return m_requests; }
    QStringList texts() const;
    void clear() { m_requests.clear(); }

private:
    QList<platform::DialogRequest> m_requests;
    platform::DialogHookScope m_scope;
};

// A folder under the build tree that is emptied when the object is made.
QString freshFolder(const QString& name);

}  // namespace testing_support
