/*
 * Answers diagnostic questions about the system: a fixed table gives the message for a runtime
 * error number, the system version comes from Qt's product name and kernel version string, the
 * toolkit's version is three constants, and dladdr finds the file holding a code address. The
 * functions share no state apart from the table, which is built once on first use.
 */
#include "SystemInfo.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

#include <dlfcn.h>

namespace platform {
namespace {

constexpr int kToolkitMajor = 0;
constexpr int kToolkitMinor = 1;
constexpr int kToolkitRevision = 0;

const QHash<int, QString>& errorTexts() {
    // A function-local static, built on the first call; numbers not listed get "Unknown error"
    // from systemErrorText.
    static const QHash<int, QString> texts = {
        {5, QStringLiteral("Invalid procedure call or argument")},
        {6, QStringLiteral("Overflow")},
        {7, QStringLiteral("Out of memory")},
        {9, QStringLiteral("Subscript out of range")},
        {11, QStringLiteral("Division by zero")},
        {13, QStringLiteral("Type mismatch")},
        {28, QStringLiteral("Out of stack space")},
        {48, QStringLiteral("Error in loading library")},
        {52, QStringLiteral("Bad file name or number")},
        {53, QStringLiteral("File not found")},
        {54, QStringLiteral("Bad file mode")},
        {55, QStringLiteral("File already open")},
        {57, QStringLiteral("Device I/O error")},
        {58, QStringLiteral("File already exists")},
        {61, QStringLiteral("Disk full")},
        {62, QStringLiteral("Input past end of file")},
        {67, QStringLiteral("Too many files")},
        {68, QStringLiteral("Device unavailable")},
        {70, QStringLiteral("Permission denied")},
        {71, QStringLiteral("Disk not ready")},
        {75, QStringLiteral("Path/File access error")},
        {76, QStringLiteral("Path not found")},
        {91, QStringLiteral("Object variable not set")},
        {94, QStringLiteral("Invalid use of Null")},
        {424, QStringLiteral("Object required")},
        {429, QStringLiteral("Cannot create object")},
        {438, QStringLiteral("Object doesn't support this property or method")},
        {440, QStringLiteral("Automation error")},
        {445, QStringLiteral("Object doesn't support this action")},
        {450, QStringLiteral("Wrong number of arguments or invalid property assignment")},
        {457, QStringLiteral("This key is already associated with an element of this collection")},
        {462, QStringLiteral("The remote server machine does not exist or is unavailable")},
    };
    return texts;
}

}  // namespace

QString systemErrorText(int number) {
    return errorTexts().value(number, QStringLiteral("Unknown error"));
}

SystemVersion systemVersion() {
    SystemVersion v;
#ifdef Q_OS_WIN
    // Only a Windows build reports the NT platform; elsewhere callers rely on name for the
    // product.
    v.platformId = kPlatformWin32NT;
#else
    v.platformId = kPlatformOther;
#endif
    v.name = QSysInfo::prettyProductName();
    // The kernel's version reads like "6.1.0-13-amd64": major, minor, then the build.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    // "6.1.0-13-amd64" gives 6, 1 and 0. "5.15" gives 5, 15 and a build of 0, since an unmatched
    // group captures an empty string and toInt of it is 0. A string not starting with a digit
    // leaves all three at 0.
    const QRegularExpressionMatch m = numbers.match(QSysInfo::kernelVersion());
    if (m.hasMatch()) {
        v.major = m.captured(1).toInt();
        v.minor = m.captured(2).toInt();
        v.build = m.captured(3).toInt();
    }
    return v;
}

LibraryVersion libraryVersion() { return {kToolkitMajor, kToolkitMinor, kToolkitRevision}; }

QString moduleFile(const void* address) {
    // dladdr returns 0 when the address lies in no loaded object; that, a null address, or a null
    // or empty file name gives an empty result. The name is decoded as local 8-bit text and made
    // absolute against the current directory if it is relative.
    Dl_info info{};
    if (address && dladdr(address, &info) != 0 && info.dli_fname && *info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
    return {};
}

}  // namespace platform
