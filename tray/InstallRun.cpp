/*
 * Connects the signature installer to the program. One run state lives for the whole program, and
 * each run gets a fresh bundle of callbacks into the tray form, the message window and the program
 * folder.
 */
#include "InstallRun.h"

#include "frmEmail.h"
#include "frmMensaje.h"

#include "tray/Cons.h"

SignatureRunState& SignatureState() {
    // A function-local static, made on first use, so both kinds of run share the installed-client
    // list and the log objects.
    static SignatureRunState state;
    return state;
}

Sabrel::SignatureServices ProgramSignatureServices() {
    Sabrel::SignatureServices services;
    services.text = frmEmail::Text;
    // The tray form is looked up when the page is generated, not when the bundle is built.
    services.GenerarHTML = [](int kind) { return frmEmail::instance().GenerarHTML(kind); };
    services.showResult = [](const QString& caption, const QString& label, const QString& text) {
        frmMensaje::ShowNew(caption, label, text);
    };
    services.programFolder = Cons::AppPath();
    return services;
}

void RunSignatureInstall() {
    Sabrel::EmailSig run(SignatureState(), ProgramSignatureServices());
    run.CreateSig(1);
}

void RunSignatureButtonInstall() { Sabrel::EmailSig::InstallOnly(SignatureState(), ProgramSignatureServices()); }
