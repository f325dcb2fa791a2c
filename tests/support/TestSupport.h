#pragma once
// Helpers shared by the tests: waiting on the event loop, recording dialogs.
#include "platform/Dialogs.h"
#include "support/TestClock.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace testing_support {

// How long, in real milliseconds, a wait for something that must happen may last
// before the test fails. A passing test never waits it out, so it is set far past
// any stall of a loaded machine (a process not scheduled, pages read back in).
inline constexpr int kFailureLimitRealMs = 120000;

// The same limit in nominal milliseconds at a clock speed (for waitUntil).
constexpr int failureLimitMs(double clockSpeed) { return int(clockSpeed * kFailureLimitRealMs); }

// How long, in real milliseconds, a loaded machine may leave a process unscheduled
// without failing a test. A nominal time-out that must not run out in a test (a
// keep-alive's answer, a login's reply) has to last at least this long in real time,
// in every process it runs in: tests pick their clock speed with fastestSpeedFor(the
// shortest such time-out). The few that keep a faster clock say what stall they
// survive (README, "Time in the tests").
inline constexpr int kStallAllowanceRealMs = 5000;
constexpr double fastestSpeedFor(int shortestNominalTimeOutMs) {
    return double(shortestNominalTimeOutMs) / kStallAllowanceRealMs;
}

// Runs the event loop until the predicate holds or the nominal time-out (in
// platform::Clock milliseconds) passes; gives the predicate's last value. Events
// already waiting when the time is up are handled before that last look, so a
// process that was not scheduled for a while still sees what arrived meanwhile.
// Without a time-out the wait is for something that must happen: its limit is
// kFailureLimitRealMs of real time, whatever the clock's speed.
inline constexpr int kUntilFailureLimit = -1;
bool waitUntil(const std::function<bool()>& predicate, int nominalTimeoutMs = kUntilFailureLimit);

// waitUntil that also keeps, in *lastMissMs, the test's reading at the last look that
// found the predicate false (taken before that look): what made it hold happened no
// sooner, so it is the start of a span that is never too late. Untouched when the
// predicate held at the first look.
bool waitUntilAfter(const std::function<bool()>& predicate, qint64* lastMissMs,
                    int nominalTimeoutMs = kUntilFailureLimit);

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
