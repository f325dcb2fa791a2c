#pragma once
// A loaded tray form in a program folder of the test's own (language file, icon files, install
// log), with a scripted presence whose answers and calls the test sees.
#include "support/TestSupport.h"

#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tray/NewResLoad.h"
#include "tray/Principal.h"
#include "tray/frmEmail.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace tray_test {

struct ScriptedPresence {
    qint16 status = 0;
    bool connected = false;
    bool failsToAnswer = false;  // getEstado raises, as with no session yet
    int switches = 0;
    int disconnects = 0;

    frmEmail::PresenceLink link() {
        return {[this]() -> qint16 {
                    if (failsToAnswer) throw std::runtime_error("no session");
                    return status;
                },
                [this] { return connected; }, [this] { ++switches; }, [this] { ++disconnects; }};
    }
};

// The texts of the language file the tests write (number, text).
inline const QList<QPair<int, QString>>& languageTexts() {
    static const QList<QPair<int, QString>> texts = {
        {1, QStringLiteral("Email Signature")},
        {9, QStringLiteral("Signature installation started")},
        {46, QStringLiteral("Sabrel")},
        {47, QStringLiteral("http://faq.example.net/FAQ.asp")},
        {48, QStringLiteral("About Sabrel")},
        {49, QStringLiteral("First paragraph.")},
        {50, QStringLiteral("Second paragraph.")},
        {51, QStringLiteral("Sabrel Signature")},
        {52, QStringLiteral("web.example.net")},
    };
    return texts;
}

class TrayForm : public ::testing::Test {
protected:
    void SetUp() override {
        frmEmail::Unload();
        platform::Registry::instance().clear();
        folder = testing_support::freshFolder(
            QStringLiteral("tray/form/") +
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        platform::setLibraryFolder(folder);
        previousCurrent = QDir::currentPath();
        // The install run's log is the bare "EmailLog.txt": a current folder apart from the
        // program folder keeps it apart from the form's log.
        QDir().mkpath(folder + QStringLiteral("/current"));
        QDir::setCurrent(folder + QStringLiteral("/current"));
        qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
        writeLanguageFile(true);
        Principal::UserName = QStringLiteral("SabrelAbCdEfGhIjKlMnO");
        Principal::WebHost = QStringLiteral("web.example.net");
        Principal::NetworkNumber = 80045;
        Principal::BuildText = QStringLiteral("1.2.3");
        Principal::LangBase = 0;
    }
    void TearDown() override {
        frmEmail::Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(previousCurrent);
        platform::setLibraryFolder(QString());
        NewResLoad::ResetResTexts();
        qunsetenv("XDG_CONFIG_HOME");
        Principal::UserName.clear();
        Principal::WebHost.clear();
        Principal::NetworkNumber = 0;
        Principal::BuildText.clear();
    }

    void writeLanguageFile(bool withFaq) {
        NewResLoad::ResetResTexts();
        QFile file(NewResLoad::LanguageFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const auto& [number, text] : languageTexts()) {
            if (number == frmEmail::kFaqText && !withFaq) continue;
            file.write(QString::number(number).toUtf8() + ':' + text.toUtf8() + '\n');
        }
    }

    // The form, loaded with the scripted presence.
    frmEmail& form() {
        frmEmail& f = frmEmail::instance();
        f.setPresence(presence.link());
        return f;
    }

    // Shows what the dialog hook was asked to show, as the default hook does.
    void presentAll() {
        for (const auto& r : dialogs.requests()) {
            EXPECT_FALSE(r.modal) << r.title.toStdString();
            if (r.present) r.present();
        }
    }

    QByteArray installLog(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString folder;
    QString previousCurrent;
    ScriptedPresence presence;
    testing_support::DialogRecorder dialogs;
};

}  // namespace tray_test
