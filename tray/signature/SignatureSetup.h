#pragma once
// The per-client steps of an install run: for each mail client a start procedure
// (log, detect, install, log the outcome) and a setup procedure (write the signature
// file, record the client, set its registry values).
#include "tray/signature/InstallContext.h"

#include <QString>

namespace Sabrel {

class SignatureSetup {
public:
    // `installedClients` collects the label and CR LF of every client set up.
    SignatureSetup(const InstallContext& ctx, QString& installedClients);

    // The five clients in their fixed order, each with the page to install.
    void StartAll(const QString& HTML);

    void OutlookExpress4_Start(const QString& HTML);
    void OutlookExpress_5_6_Start(const QString& HTML);
    void Outlook2000_Start(const QString& HTML);
    void Outlook2002_Start(const QString& HTML);
    void Outlook2003_Start(const QString& HTML);

    bool OutlookExpress_4_Setup(const QString& HTML);
    bool OutlookExpress_6_Setup(const QString& HTML);
    bool Outlook_9_Setup(const QString& HTML);
    bool Outlook_10_Setup(const QString& HTML);
    bool Outlook_11_Setup(const QString& HTML);

private:
    // A log line: a language text, or a fixed text.
    struct Line {
        int text = 0;
        const char* fixed = nullptr;
    };
    struct Lines {
        Line check, found, done, failed, absent;
    };
    void start(const Lines& lines, bool (*detect)(const InstallContext&), bool (SignatureSetup::*setup)(const QString&),
               const QString& HTML);
    void log(const Line& line);
    // Writes the signature file into the folder; on success records the client.
    bool writeSignature(const QString& folder, const QString& HTML, const char* label);

    const InstallContext m_ctx;
    QString& m_installedClients;
};

}  // namespace Sabrel
