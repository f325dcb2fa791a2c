#include "TestSupport.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace testing_support {

bool waitUntil(const std::function<bool()>& predicate, int nominalTimeoutMs) {
    const qint64 deadline = platform::Clock::elapsedMs() + nominalTimeoutMs;
    const QDeadlineTimer failureLimit(kFailureLimitRealMs);
    const auto expired = [&] {
        return nominalTimeoutMs == kUntilFailureLimit ? failureLimit.hasExpired() : platform::Clock::elapsedMs() >= deadline;
    };
    while (!predicate()) {
        if (expired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return predicate();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void runFor(int nominalMs) {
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
    if (base.isEmpty()) base = QDir::tempPath();
    const QString path = base + QStringLiteral("/test-data/") + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

}  // namespace testing_support
