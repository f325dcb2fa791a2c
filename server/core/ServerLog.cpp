/*
 * Writes each diagnostic as one UTF-8 line and flushes it at once. Lines about peers not logged on
 * pass through a process-wide token bucket refilled from the nominal clock.
 */
#include "server/core/ServerLog.h"

#include "platform/Clock.h"

#include <cstdio>

namespace netserver {

namespace {

void writeLine(std::FILE* to, const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// The budget of unauthenticatedLog: tokens that refill with the nominal clock.
struct QuietBudget {
    // Starts full, so the first kQuietLogBurst lines pass at once; -1 means no refill time has
    // been recorded yet.
    double tokens = kQuietLogBurst;
    qint64 lastRefill = -1;
    qint64 leftOutSinceLast = 0;
    qint64 leftOutTotal = 0;
};

QuietBudget& quietBudget() {
    static QuietBudget budget;
    return budget;
}

}  // namespace

void serverLog(const QString& line) { writeLine(stdout, line); }

void serverError(const QString& line) { writeLine(stderr, line); }

void unauthenticatedLog(const QString& line) {
    QuietBudget& b = quietBudget();
    const qint64 now = platform::Clock::elapsedMs();
    if (b.lastRefill >= 0)
        b.tokens = qMin(double(kQuietLogBurst), b.tokens + double(now - b.lastRefill) * kQuietLogPerSecond / 1000.0);
    b.lastRefill = now;
    if (b.tokens < 1) {
        ++b.leftOutSinceLast;
        ++b.leftOutTotal;
        return;
    }
    b.tokens -= 1;
    // Left-out lines are reported only when a line gets through again, just before that line.
    if (b.leftOutSinceLast > 0) {
        serverLog(QString::number(b.leftOutSinceLast) +
                  QStringLiteral(" lines about peers not logged on were left out"));
        b.leftOutSinceLast = 0;
    }
    serverLog(line);
}

qint64 unauthenticatedLinesLeftOut() { return quietBudget().leftOutTotal; }

}  // namespace netserver
