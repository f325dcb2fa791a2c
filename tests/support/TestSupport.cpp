/*
 * Implements the shared test waits, dialog recording and scratch folders. runFor and
 * waitUntilAfter both go through waitUntil, which checks the predicate between short passes of the
 * event loop.
 */
#include "TestSupport.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace testing_support {

bool waitUntil(const std::function<bool()>& predicate, int nominalTimeoutMs) {
    const bool nominal = nominalTimeoutMs != kUntilFailureLimit;
    // A nominal wait starts at the test's reading; its looks at the deadline measure nothing.
    const qint64 deadline = nominal ? nowMs() + nominalTimeoutMs : 0;
    const QDeadlineTimer failureLimit(kFailureLimitRealMs);
    const auto expired = [&] {
        // Nominal waits compare the code's own clock reading with the deadline. Waits without a
        // time-out use the real QDeadlineTimer, so the clock's speed never stretches or shortens
        // them.
        return nominal ? platform::Clock::elapsedMs() >= deadline : failureLimit.hasExpired();
    };
    while (!predicate()) {
        if (expired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return predicate();
        }
        // Each pass handles at most 5 ms of events, then sleeps 0.2 ms so the loop does not spin
        // at full speed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

bool waitUntilAfter(const std::function<bool()>& predicate, qint64* lastMissMs, int nominalTimeoutMs) {
    return waitUntil(
        [&] {
            const qint64 at = nowMs();
            if (predicate()) return true;
            *lastMissMs = at;
            return false;
        },
        nominalTimeoutMs);
}

void runFor(int nominalMs) {
    // The predicate never holds, so waitUntil runs until the nominal time-out, and its false
    // result is dropped.
    waitUntil([] { return false; }, nominalMs);
}

DialogRecorder::DialogRecorder()
    : m_scope([this](const platform::DialogRequest& r) {
          m_requests.append(r);
          return platform::kDialogOk;
      }) {}

QStringList DialogRecorder::texts() const {
    QStringList out;
    for (const auto& r : m_requests) out << r.text;
    return out;
}

QString freshFolder(const QString& name) {
    QString base = qEnvironmentVariable("TOOLKIT_BUILD_DIR");
    // Example: with TOOLKIT_BUILD_DIR unset or empty and a temp folder of /tmp, name "cfg" gives
    // /tmp/test-data/cfg, removed and then recreated empty.
    if (base.isEmpty()) base = QDir::tempPath();
    const QString path = base + QStringLiteral("/test-data/") + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

}  // namespace testing_support
