#pragma once
// What the signature installers share during one install run: the registry and log
// objects, the log file, the signature's name and the folders the files go to.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Loger;
class RegistryAccess;

namespace Sabrel {

struct InstallContext {
    RegistryAccess& reg;
    Loger& log;
    QString logFile;                   // where every log line of the run goes
    std::function<QString(int)> text;  // language text by number (the language base already added)
    QString programFolder;             // the Outlook Express signature file goes here
    bool ntFamily = true;              // the NT-family keys and the "appdata" folder
    QString appData;                   // the environment variable "appdata"
    QString windowsDirectory;          // base of the signatures folder on other Windows

    // Language text 51 reduced to a bare file name: the signature's file name (with
    // ".htm") and the name every registry value gives it.
    QString signatureName() const;
    // The signature file in a folder: folder, separator, signature name, ".htm".
    QString signatureFile(const QString& folder) const;
    // Appends one line to the log; a line that cannot be written is dropped, the run goes on.
    void WriteLog(const QString& line) const;
};

// The signature name from a language text: only its last path component, without
// control characters, so the file cannot land outside its folder.
QString bareSignatureName(const QString& text);

// The text without its leading and trailing blanks; tabs, line breaks and other
// white space stay.
QString trimBlanks(const QString& text);

// Names of the sub-keys of an HKEY_CURRENT_USER key, in the store's order; nothing
// when the key does not open for reading.
std::optional<QStringList> currentUserSubKeys(const QString& keyPath);
// True when the HKEY_CURRENT_USER key opens for reading.
bool currentUserKeyOpens(const QString& keyPath);

}  // namespace Sabrel
