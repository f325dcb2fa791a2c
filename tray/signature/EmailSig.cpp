/*
 * Installs the e-mail signature. install builds an InstallContext from the run state and the
 * services, logs the start text, and runs SignatureSetup on the given HTML, which adds the clients
 * it installed to InstalledClients. It then logs a finish line. InstallOnly installs page kind 0.
 * CreateSig first resets the logger, registry access and log file name, installs the chosen page,
 * reports through showResult and empties the list.
 */
#include "tray/signature/EmailSig.h"

#include "tray/Loger.h"
#include "tray/RegistryAccess.h"
#include "tray/signature/InstallContext.h"
#include "tray/signature/SignatureSetup.h"

#include <QLocale>

namespace Sabrel {
namespace {
constexpr int kLogStartText = 9;
constexpr int kResultCaptionText = 46;
// A bare file name with no folder in front of it.
const QString kLogFileName = QStringLiteral("EmailLog.txt");
}  // namespace

// Produces "Log finished: " plus the default locale's short date, a space and an HH:mm:ss time.
QString logFinishedLine(const QDateTime& when) {
    const QLocale locale;
    return QStringLiteral("Log finished: ") + locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           when.time().toString(QStringLiteral("HH:mm:ss"));
}

EmailSig::EmailSig(SignatureRunState& state, SignatureServices services)
    : m_state(state), m_services(std::move(services)) {}

EmailSig::~EmailSig() = default;

void EmailSig::install(SignatureRunState& state, const SignatureServices& services, const QString& html) {
    // A logger or registry access already in the state, such as the ones from the tray form's
    // load, is reused.
    if (!state.Log) state.Log = std::make_unique<Loger>();
    if (!state.Reg) state.Reg = std::make_unique<RegistryAccess>();
    const InstallContext ctx{*state.Reg,
                             *state.Log,
                             state.LogFile,
                             services.text,
                             services.programFolder,
                             services.ntFamily,
                             qEnvironmentVariable("appdata"),
                             services.windowsDirectory};
    ctx.WriteLog(services.text(kLogStartText));
    SignatureSetup(ctx, state.InstalledClients).StartAll(html);
    ctx.WriteLog(logFinishedLine(services.now()));
}

void EmailSig::InstallOnly(SignatureRunState& state, const SignatureServices& services) {
    install(state, services, services.GenerarHTML(0));
}

// Page 0 is always generated first; a kind above 0 (1 or 2) replaces it, while 0 or a negative
// kind keeps it.
void EmailSig::CreateSig(int kind) {
    m_state.Log = std::make_unique<Loger>();
    m_state.Reg = std::make_unique<RegistryAccess>();
    // Replaces any earlier log path with the bare file name.
    m_state.LogFile = kLogFileName;
    QString html = m_services.GenerarHTML(0);
    if (kind > 0) html = m_services.GenerarHTML(kind);
    install(m_state, m_services, html);

    const QString caption = m_services.text(kResultCaptionText);
    // A non-empty list is reported and then cleared so the next run starts empty; an empty list
    // reports that no account was detected.
    if (!m_state.InstalledClients.isEmpty()) {
        m_services.showResult(caption, QStringLiteral("The Signature was successfully installed on:"),
                              m_state.InstalledClients);
        m_state.InstalledClients.clear();
    } else {
        m_services.showResult(caption, QString(),
                              caption + QStringLiteral(" could not detect any account on Outlook or Outlook Express"));
    }
}

}  // namespace Sabrel
