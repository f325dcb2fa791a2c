/*
 * Supplies the fixed inputs of an install run: a table of numbered texts, the values of the
 * default page, a constant clock, and a services bundle that ties them together. services points
 * text and now at the functions here, builds each page kind from defaultValues through
 * GenerarHTML, and appends each shown result to the caller's list. The caller's list is held by
 * reference, so it must outlive every copy of the returned services.
 */
#include "SignatureFixture.h"

#include <QHash>

namespace signature_tests {

// QHash::value gives an empty string for numbers not listed. Tests that need another text, or
// none, replace the service rather than this table.
QString text(int number) {
    static const QHash<int, QString> texts = {
        {9, QStringLiteral("Signature installation started")},
        {10, QStringLiteral("Checking Outlook Express 4")},
        {12, QStringLiteral("Outlook Express 4: signature installed")},
        {13, QStringLiteral("Outlook Express 4: signature not installed")},
        {14, QStringLiteral("Outlook Express 4 not found")},
        {15, QStringLiteral("Checking Outlook Express 5/6")},
        {16, QStringLiteral("Outlook Express 5/6 detected")},
        {17, QStringLiteral("Outlook Express 5/6: signature installed")},
        {21, QStringLiteral("Checking Outlook 2000")},
        {22, QStringLiteral("Outlook 2000 detected")},
        {23, QStringLiteral("Outlook 2000: signature installed")},
        {24, QStringLiteral("Outlook 2000: signature not installed")},
        {25, QStringLiteral("Outlook 2000 not found")},
        {26, QStringLiteral("Checking Outlook 2002")},
        {27, QStringLiteral("Outlook 2002 detected")},
        {28, QStringLiteral("Outlook 2002: signature installed")},
        {29, QStringLiteral("Outlook 2002: signature not installed")},
        {30, QStringLiteral("Outlook 2002 not found")},
        {46, QStringLiteral("Sabrel")},
        {47, QStringLiteral("Outlook 2003 detected")},
        {48, QStringLiteral("Outlook 2003: signature installed")},
        {49, QStringLiteral("Outlook 2003: signature not installed")},
        {50, QStringLiteral("Outlook 2003 not found")},
        {51, QStringLiteral("My Signature")},
    };
    // Built once on the first call and shared by every later call.
    return texts.value(number);
}

Sabrel::SignatureValues defaultValues() {
    Sabrel::SignatureValues v;
    v.webHost = QStringLiteral("web.example.net");
    v.userName = QStringLiteral("SabrelQw3Er5Ty7Ui9Op1");
    v.networkNumber = 80045;
    return v;
}

QDateTime fixedNow() { return QDateTime(QDate(2026, 12, 14), QTime(23, 30, 5)); }

Sabrel::SignatureServices services(const QString& programFolder, QList<Result>& shown) {
    Sabrel::SignatureServices s;
    s.text = &text;
    // Every page is built from the same default values, so each written signature file can be
    // compared with one expected page.
    s.GenerarHTML = [](int kind) { return Sabrel::GenerarHTML(kind, defaultValues()); };
    // Captures the caller's list by reference, so each run's result is appended in call order.
    s.showResult = [&shown](const QString& caption, const QString& label, const QString& body) {
        shown.append({caption, label, body});
    };
    s.now = &fixedNow;
    s.programFolder = programFolder;
    return s;
}

}  // namespace signature_tests
