#pragma once
// The program Sabrel as a separate process, for the tests that run it: a program folder
// of its own (the program and its language file, the server's key file when given), the
// user's folders with the program's settings, and the running process with its output
// read line by line. Built with SABREL_PATH and SABREL_LANGUAGE_FILE.
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

namespace tray_test {

// root/program holds the program; root/home is the user's home with the XDG folders.
struct ProgramFolders {
    QString root;
    QString program;
    QString home;
};

// Fresh folders under the test data folder, with settings that name the server's address
// (network 0). A key file is copied beside the program when one is given.
inline void makeProgramFolders(const QString& name, const QString& serverAddress, const QString& keyFile,
                               ProgramFolders& out) {
    out.root = testing_support::freshFolder(name);
    out.program = out.root + QStringLiteral("/program");
    out.home = out.root + QStringLiteral("/home");
    for (const char* sub : {"program", "home/data/messaging-toolkit", "home/config", "home/cache", "home/runtime"})
        ASSERT_TRUE(QDir().mkpath(out.root + QLatin1Char('/') + QLatin1String(sub)));
    QFile::setPermissions(out.home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::copy(QStringLiteral(SABREL_PATH), out.program + QStringLiteral("/Sabrel")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SABREL_LANGUAGE_FILE), out.program + QStringLiteral("/Sabrel.lng")));
    if (!keyFile.isEmpty()) {
        ASSERT_TRUE(QFile::copy(keyFile, out.program + QStringLiteral("/net.dll")));
    }
    QFile settings(out.home + QStringLiteral("/data/messaging-toolkit/HKEY_LOCAL_MACHINE.reg"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    QByteArray text = "Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanto\\v1]\r\n";
    text += "\"IP\"=\"" + serverAddress.toLatin1() + "\"\r\n";
    text += "\"Network\"=\"0\"\r\n";
    settings.write(text);
}

// The user's folders of the home; the rest of the environment as given.
inline QProcessEnvironment userEnvironment(QProcessEnvironment environment, const QString& home) {
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    return environment;
}

class SabrelProgram {
public:
    static constexpr int kFailureLimitMs = testing_support::kFailureLimitRealMs;

    SabrelProgram(const QString& folder, const QProcessEnvironment& environment) {
        m_process.setProgram(folder + QStringLiteral("/Sabrel"));
        m_process.setWorkingDirectory(folder);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~SabrelProgram() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kFailureLimitMs);
        }
    }
    bool start() {
        m_process.start();
        return m_process.waitForStarted(kFailureLimitMs);
    }
    bool waitForLine(const QString& text) {
        QElapsedTimer timer;
        timer.start();
        while (!m_output.contains(text)) {
            if (timer.elapsed() > kFailureLimitMs || m_process.state() == QProcess::NotRunning) return false;
            m_process.waitForReadyRead(100);
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        return true;
    }
    bool waitForEnd() { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(kFailureLimitMs); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    QProcess& process() { return m_process; }
    QString output() {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_output;
};

}  // namespace tray_test
