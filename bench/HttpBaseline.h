#pragma once
// The yardstick of the file-transfer benchmarks: curl downloading a large file over
// loopback from an independent static HTTP server (busybox httpd, started here on a
// private configuration in a temporary folder and stopped again), in the same run.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_kit {

inline constexpr qint64 kBaselineFileBytes = 128LL * 1024 * 1024;  // curl's start-up is lost in it
inline constexpr int kBaselineDownloads = 3;                      // the median one counts
inline constexpr int kServerStartMs = 5000;
inline constexpr int kConnectTryMs = 200;
inline constexpr int kDownloadMs = 120000;

// busybox httpd serving folder() on a loopback address, from start() until destroyed.
class StaticHttpServer {
public:
    explicit StaticHttpServer(const QString& address) : m_address(address) {}
    ~StaticHttpServer() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(kServerStartMs)) {
            m_process.kill();
            m_process.waitForFinished(kServerStartMs);
        }
    }
    StaticHttpServer(const StaticHttpServer&) = delete;
    StaticHttpServer& operator=(const StaticHttpServer&) = delete;

    QString folder() const { return m_dir.filePath(QStringLiteral("www")); }
    QString url(const QString& name) const {
        return QStringLiteral("http://%1:%2/%3").arg(m_address).arg(m_port).arg(name);
    }

    // Empty once the server answers connections; otherwise why it does not.
    QString start() {
        const QString busybox = QStandardPaths::findExecutable(QStringLiteral("busybox"));
        if (busybox.isEmpty()) return QStringLiteral("busybox is not installed; scripts/setup.sh installs it");
        if (!m_dir.isValid() || !QDir().mkpath(folder())) return QStringLiteral("no temporary folder");
        // An empty configuration of its own: the system's /etc/httpd.conf is not read.
        const QString config = m_dir.filePath(QStringLiteral("httpd.conf"));
        if (!QFile(config).open(QIODevice::WriteOnly)) return QStringLiteral("no configuration file");
        m_port = freePort();
        if (m_port == 0) return QStringLiteral("no free port on ") + m_address;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(busybox, {QStringLiteral("httpd"), QStringLiteral("-f"), QStringLiteral("-p"),
                                  m_address + QLatin1Char(':') + QString::number(m_port), QStringLiteral("-h"),
                                  folder(), QStringLiteral("-c"), config});
        if (!m_process.waitForStarted(kServerStartMs)) return QStringLiteral("busybox httpd did not start");
        QElapsedTimer t;
        t.start();
        while (!t.hasExpired(kServerStartMs)) {
            if (m_process.state() == QProcess::NotRunning)
                return QStringLiteral("busybox httpd exited: ") +
                       QString::fromLocal8Bit(m_process.readAll()).simplified();
            QTcpSocket probe;
            probe.connectToHost(m_address, quint16(m_port));
            if (probe.waitForConnected(kConnectTryMs)) return {};
            m_process.waitForFinished(kConnectTryMs);
        }
        return QStringLiteral("busybox httpd did not answer on ") + m_address;
    }

private:
    quint16 freePort() const {
        QTcpServer probe;
        return probe.listen(QHostAddress(m_address), 0) ? probe.serverPort() : 0;
    }

    QString m_address;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// curl's speed over loopback from the static server; bytesPerSecond < 0 and error
// saying why when there is none.
struct HttpBaseline {
    double bytesPerSecond = -1;
    QString error;
    bool ok() const { return bytesPerSecond > 0; }
};

// Seconds of one curl download of url into target (curl's own total time, its
// start-up left out); -1 and error set on failure.
inline double curlDownloadSeconds(const QString& url, const QString& target, qint64 bytes, QString& error) {
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        error = QStringLiteral("curl is not installed");
        return -1;
    }
    QProcess process;
    process.start(curl, {QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-f"), QStringLiteral("--noproxy"),
                         QStringLiteral("*"), QStringLiteral("-o"), target, QStringLiteral("-w"),
                         QStringLiteral("%{time_total} %{size_download}"), url});
    if (!process.waitForFinished(kDownloadMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = QStringLiteral("curl failed: ") + QString::fromLocal8Bit(process.readAllStandardError()).simplified();
        return -1;
    }
    const QStringList out = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char(' '));
    const double seconds = out.value(0).toDouble();
    if (out.value(1).toLongLong() != bytes || QFile(target).size() != bytes || seconds <= 0) {
        error = QStringLiteral("curl delivered an incomplete file");
        return -1;
    }
    return seconds;
}

// Starts the static server on address, downloads a kBaselineFileBytes file from it
// kBaselineDownloads times with curl, stops it again.
inline HttpBaseline measureHttpBaseline(const QString& address) {
    HttpBaseline result;
    StaticHttpServer server(address);
    result.error = server.start();
    if (!result.error.isEmpty()) return result;
    const QString name = QStringLiteral("baseline.bin");
    {
        QFile f(server.folder() + QLatin1Char('/') + name);
        QByteArray chunk(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator random(7);
        random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / int(sizeof(quint32)));
        bool written = f.open(QIODevice::WriteOnly);
        for (qint64 n = 0; written && n < kBaselineFileBytes; n += chunk.size()) written = f.write(chunk) == chunk.size();
        if (!written) {
            result.error = QStringLiteral("the baseline file could not be written");
            return result;
        }
    }
    QTemporaryDir downloads;
    std::vector<double> seconds;
    for (int i = 0; i < kBaselineDownloads; ++i) {
        const QString target = downloads.filePath(QStringLiteral("download.bin"));
        const double s = curlDownloadSeconds(server.url(name), target, kBaselineFileBytes, result.error);
        if (s <= 0) return result;
        QFile::remove(target);
        seconds.push_back(s);
    }
    std::sort(seconds.begin(), seconds.end());
    result.bytesPerSecond = double(kBaselineFileBytes) / seconds[seconds.size() / 2];
    return result;
}

// Sets http_KiB_per_s and ratioName (the baseline's speed over figureBytesPerSecond),
// or, without a baseline, says why on standard error; gives the label part either way.
inline std::string reportHttpBaseline(benchmark::State& state, const HttpBaseline& baseline,
                                      double figureBytesPerSecond, const char* ratioName) {
    if (!baseline.ok()) {
        std::fprintf(stderr, "No HTTP baseline in this run: %s\n", qPrintable(baseline.error));
        return "no HTTP baseline (" + baseline.error.toStdString() + ")";
    }
    state.counters["http_KiB_per_s"] = baseline.bytesPerSecond / 1024.0;
    state.counters[ratioName] = baseline.bytesPerSecond / figureBytesPerSecond;
    return "http: curl <- busybox httpd, " + std::to_string(kBaselineFileBytes >> 20) + " MiB over loopback";
}

inline bool sameFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll() == data;
}

}  // namespace bench_kit
