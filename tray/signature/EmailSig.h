#pragma once
// One signature install run: builds the page, installs it into every mail client
// found, logs each step and tells the user where the signature went.
#include "tray/Loger.h"
#include "tray/RegistryAccess.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace Sabrel {

// Program-wide values of the install runs.
struct SignatureRunState {
    QString InstalledClients;  // label and CR LF of every client set up since the last result
    QString LogFile;           // the install log
    std::unique_ptr<Loger> Log;
    std::unique_ptr<RegistryAccess> Reg;
};

// What a run asks of the rest of the program.
struct SignatureServices {
    std::function<QString(int)> text;         // language text by number (the language base already added)
    std::function<QString(int)> GenerarHTML;  // the page of a kind
    // Opens a new message window with caption, label and text; it stays until closed.
    std::function<void(const QString&, const QString&, const QString&)> showResult;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    QString programFolder;
    // The store holds the NT-family keys and the signatures go below "appdata".
    bool ntFamily = true;
    QString windowsDirectory;
};

class EmailSig {
public:
    EmailSig(SignatureRunState& state, SignatureServices services);
    ~EmailSig();

    // The run of the tray menu's install entry (kind 1).
    void CreateSig(int kind);
    // The steps of the form's install button: page of kind 0, the five clients, the
    // end line; the log objects (made when missing), the log file and the list of
    // installed clients stay as they are.
    static void InstallOnly(SignatureRunState& state, const SignatureServices& services);

private:
    static void install(SignatureRunState& state, const SignatureServices& services, const QString& html);

    SignatureRunState& m_state;
    SignatureServices m_services;
};

// "Log finished: " and the date and time in the locale's short date and a 24-hour time.
QString logFinishedLine(const QDateTime& when);

}  // namespace Sabrel
