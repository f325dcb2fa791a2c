/*
 * Helpers that every client installer uses: the signature's file name and path built from language
 * text 51, a log write that swallows failures, and two read-only probes of HKEY_CURRENT_USER keys
 * that open, read and close the key within one call.
 */
#include "tray/signature/InstallContext.h"

#include "platform/Registry.h"
#include "tray/Loger.h"

#include <QDir>

namespace Sabrel {
namespace {
constexpr int kSignatureNameText = 51;
}

QString bareSignatureName(const QString& text) {
    // lastIndexOf gives -1 when a separator is absent, so qMax(-1, -1) + 1 keeps the whole text;
    // for "a\b/c" the cut starts after index 3 and leaves "c".
    QString name = text.mid(qMax(text.lastIndexOf(QLatin1Char('\\')), text.lastIndexOf(QLatin1Char('/'))) + 1);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return name;
}

QString trimBlanks(const QString& text) {
    // Only U+0020 counts as a blank: " \tA " becomes "\tA", and an empty or all-blank text gives
    // an empty string.
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && text[first] == QLatin1Char(' ')) ++first;
    while (end > first && text[end - 1] == QLatin1Char(' ')) --end;
    return text.mid(first, end - first);
}

QString InstallContext::signatureName() const { return bareSignatureName(text(kSignatureNameText)); }

QString InstallContext::signatureFile(const QString& folder) const {
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + signatureName() + QStringLiteral(".htm"));
}

void InstallContext::WriteLog(const QString& line) const {
    try {
        log.WriteLog(logFile, line);
    } catch (...) {
        // The log only records the run; an unwritable log must not stop it.
    }
}

std::optional<QStringList> currentUserSubKeys(const QString& keyPath) {
    platform::Registry& store = platform::Registry::instance();
    platform::RegHandle key = 0;
    if (store.OpenKey(platform::RegRoot::CurrentUser, keyPath, platform::kKeyRead, key) != platform::kRegOk)
        return std::nullopt;
    QStringList names;
    QString name;
    // A key that opens but has no sub-keys gives an empty list, not nothing; enumeration stops at
    // the first index the store does not answer with success.
    for (int index = 0; store.EnumKey(key, index, name) == platform::kRegOk; ++index) names.append(name);
    store.CloseKey(key);
    return names;
}

bool currentUserKeyOpens(const QString& keyPath) {
    platform::Registry& store = platform::Registry::instance();
    platform::RegHandle key = 0;
    if (store.OpenKey(platform::RegRoot::CurrentUser, keyPath, platform::kKeyRead, key) != platform::kRegOk)
        return false;
    store.CloseKey(key);
    return true;
}

}  // namespace Sabrel
