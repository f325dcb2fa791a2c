#pragma once
// Opens a web address with the desktop's URL handler. Only http and https addresses are
// handed on: a text from a server message or the language file must not start a program or
// open a local file.
#include <QString>

// True for an http or https address with a host.
bool IsWebAddress(const QString& url);

// True when the address was handed to the desktop; false when it was refused or failed.
bool OpenURL(const QString& url);
