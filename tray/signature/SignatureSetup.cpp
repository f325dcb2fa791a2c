/*
 * Runs the five client installers in a fixed order, each through start: log the check, detect, log
 * absent or found, run the setup and log done or failed. A setup writes the page first and touches
 * the registry only when the file was saved. Since the two Outlook Express checks exclude each
 * other and at most one Outlook version matches, a run sets up at most two clients.
 */
#include "tray/signature/SignatureSetup.h"

#include "tray/Cons.h"
#include "tray/signature/InstallContext.h"
#include "tray/signature/Outlook.h"
#include "tray/signature/OutlookExpress.h"

namespace Sabrel {

SignatureSetup::SignatureSetup(const InstallContext& ctx, QString& installedClients)
    : m_ctx(ctx), m_installedClients(installedClients) {}

void SignatureSetup::StartAll(const QString& HTML) {
    OutlookExpress4_Start(HTML);
    OutlookExpress_5_6_Start(HTML);
    Outlook2000_Start(HTML);
    Outlook2002_Start(HTML);
    Outlook2003_Start(HTML);
}

void SignatureSetup::log(const Line& line) {
    // A fixed text wins over the language number; Line{10} has no fixed text and logs language
    // text 10.
    m_ctx.WriteLog(line.fixed ? QString::fromUtf8(line.fixed) : m_ctx.text(line.text));
}

void SignatureSetup::start(const Lines& lines, bool (*detect)(const InstallContext&),
                           bool (SignatureSetup::*setup)(const QString&), const QString& HTML) {
    log(lines.check);
    if (!detect(m_ctx)) {
        log(lines.absent);
        return;
    }
    log(lines.found);
    // The member pointer is called on this object, so the setup uses the same context and client
    // list.
    log((this->*setup)(HTML) ? lines.done : lines.failed);
}

void SignatureSetup::OutlookExpress4_Start(const QString& HTML) {
    // Lines go in the order check, found, done, failed, absent: here text 10 is the check, the
    // fixed line reports found and text 14 reports absent.
    start({{10}, {0, "Outlook Express 4 detected"}, {12}, {13}, {14}}, &OE4::IsInstalled,
          &SignatureSetup::OutlookExpress_4_Setup, HTML);
}

void SignatureSetup::OutlookExpress_5_6_Start(const QString& HTML) {
    start({{15}, {16}, {17}, {0, "Outlook Express 5/6 ... Error"}, {0, "OutlookExpress 5/6 ... not found"}},
          &OE6::IsInstalled, &SignatureSetup::OutlookExpress_6_Setup, HTML);
}

void SignatureSetup::Outlook2000_Start(const QString& HTML) {
    start({{21}, {22}, {23}, {24}, {25}}, &O9::IsInstalled, &SignatureSetup::Outlook_9_Setup, HTML);
}

void SignatureSetup::Outlook2002_Start(const QString& HTML) {
    start({{26}, {27}, {28}, {29}, {30}}, &O10::IsInstalled, &SignatureSetup::Outlook_10_Setup, HTML);
}

void SignatureSetup::Outlook2003_Start(const QString& HTML) {
    start({{46}, {47}, {48}, {49}, {50}}, &O11::IsInstalled, &SignatureSetup::Outlook_11_Setup, HTML);
}

bool SignatureSetup::writeSignature(const QString& folder, const QString& HTML, const char* label) {
    // A failed save returns before the client is recorded, so the setup reports failure and sets
    // no registry value.
    if (!Cons::SaveTextFile(HTML, folder, m_ctx.signatureName() + QStringLiteral(".htm"))) return false;
    m_installedClients += QString::fromUtf8(label) + QStringLiteral("\r\n");
    return true;
}

bool SignatureSetup::OutlookExpress_4_Setup(const QString& HTML) {
    if (!writeSignature(m_ctx.programFolder, HTML, "Outlook Express 4")) return false;
    OE4::SetMailOptions(m_ctx);
    return true;
}

bool SignatureSetup::OutlookExpress_6_Setup(const QString& HTML) {
    // The 5/6 setup records itself under the label "Outlook Express 6".
    if (!writeSignature(m_ctx.programFolder, HTML, "Outlook Express 6")) return false;
    const QString id = OE6::SetIdentitySignatures(m_ctx);
    OE6::SetAccountSignatures(m_ctx, id);
    return true;
}

bool SignatureSetup::Outlook_9_Setup(const QString& HTML) {
    // The folder comes back empty when the base folder is not absolute, and it is passed on to the
    // save as it is.
    if (!writeSignature(O9::SignaturesFolder(m_ctx), HTML, "Outlook 2000")) return false;
    O9::SetAccountSignatures(m_ctx);
    O9::SetMailOptions(m_ctx);
    return true;
}

bool SignatureSetup::Outlook_10_Setup(const QString& HTML) {
    if (!writeSignature(O10::SignaturesFolder(m_ctx), HTML, "Outlook 2002")) return false;
    O10::SetNewAndReplySignature(m_ctx);
    O10::SetMailOptions(m_ctx);
    return true;
}

bool SignatureSetup::Outlook_11_Setup(const QString& HTML) {
    if (!writeSignature(O11::SignaturesFolder(m_ctx), HTML, "Outlook 2003")) return false;
    O11::SetAccountSignatures(m_ctx);
    O11::SetMailOptions(m_ctx);
    return true;
}

}  // namespace Sabrel
