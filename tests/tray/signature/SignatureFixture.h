#pragma once
// What the signature tests share: a language table, the values of the default
// installation's page, and a run's services with a fixed clock and recorded results.
#include "tray/signature/EmailSig.h"
#include "tray/signature/SignatureHtml.h"

#include <QStringList>

namespace signature_tests {

// The language texts the install run uses.
QString text(int number);

// The page values of the default installation.
Sabrel::SignatureValues defaultValues();

// The time every test run ends at, and its log line in the C locale.
QDateTime fixedNow();

struct Result {
    QString caption, label, text;
};

// Services for a run with the program folder given; results go to `shown`.
Sabrel::SignatureServices services(const QString& programFolder, QList<Result>& shown);

}  // namespace signature_tests
