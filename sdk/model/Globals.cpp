/*
 * Holds the library's global error reporting and the host's switch for modeless windows.
 * ReportError turns the exception being handled into an error number and passes it, with the
 * module label, to ShowError. ShowError builds a frmError and leaves the rest to its ErrMsg. If
 * that throws, a message box shows the line inside ShowError and the error's description, and any
 * failure of that box is swallowed.
 */
#include "Globals.h"

#include "platform/Dialogs.h"
#include "platform/SystemInfo.h"
#include "sdk/model/frmError.h"

#include <exception>
#include <memory>

namespace Globals {
namespace {

// A function-local static, so the flag exists before its first use from anywhere. It starts false.
bool& modelessAllowed() {
    static bool allowed = false;
    return allowed;
}

}  // namespace

void ReportError(const QString& procedure, int line) {
    int number = platform::kRuntimeErrorNumber;
    // Outside a catch block current_exception returns null, so the number stays
    // kRuntimeErrorNumber.
    if (std::exception_ptr current = std::current_exception())
        number = platform::toError(current, QString::fromLatin1(kLibraryName)).number();
    ShowError(QString::fromLatin1(kModuleLabel), procedure, qint16(line), number);
}

void ShowError(const QString& module, const QString& procedure, qint16 line, qint32 number) {
    try {
        auto form = std::make_shared<frmError>();
        form->ErrMsg(module, procedure, line, number);
        // The form stays alive only while its window (or a recorded request) holds it.
    } catch (...) {
        // Recorded here so the message box names the line within ShowError where recovery began.
        const int failedAt = __LINE__;
        try {
            const platform::Error e = platform::toError(std::current_exception(), QString::fromLatin1(kLibraryName));
            platform::DialogRequest box;
            box.kind = platform::DialogKind::MessageBox;
            box.title = QString::fromLatin1(kLibraryTitle);
            box.text = QStringLiteral("Globals.ShowError(") + QString::number(failedAt) + QStringLiteral("):") +
                       e.description();
            platform::showDialog(box);
        } catch (...) {
            // The reporter never throws into the handler that called it.
        }
    }
}

void SetModelessFormsAllowed(bool allowed) { modelessAllowed() = allowed; }

bool ModelessFormsAllowed() { return modelessAllowed(); }

platform::CollectionReporter CollectionReporter() {
    return [](const QString& procedure) { ReportError(procedure); };
}

platform::Error RuntimeError(int number) {
    return platform::Error(number, platform::systemErrorText(number), QString::fromLatin1(kLibraryName));
}

// The address of a function in this library identifies the module whose file path is asked for.
QString LibraryFile() { return platform::moduleFile(reinterpret_cast<const void*>(&LibraryFile)); }

}  // namespace Globals
