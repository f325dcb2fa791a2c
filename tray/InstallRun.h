#pragma once
// The program's signature install runs and the values they share between runs.
#include "tray/signature/EmailSig.h"

using SignatureRunState = Sabrel::SignatureRunState;

// The install log objects, the log file and the clients installed since the last result.
SignatureRunState& SignatureState();

// What a run asks of the program: language texts, the tray form's page, a new message
// window for the result, the program folder.
Sabrel::SignatureServices ProgramSignatureServices();

// The run that confirming the install notice starts (kind 1, with the result window).
void RunSignatureInstall();

// The run of the "Settings" window's button: the page of kind 0 into every client, no result
// window, the list of installed clients kept.
void RunSignatureButtonInstall();
