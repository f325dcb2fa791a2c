// The tray program's language file as it is read at start, from the file beside the
// program: whatever the file holds, a number and the same number plus 1000 give the
// same text, negative numbers give none, and a CR in a text only comes from "\n"
// (as CR LF).
#include "FuzzInput.h"

#include "platform/Error.h"
#include "platform/Paths.h"
#include "tray/NewResLoad.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The language file is named after the program, so an application object must exist;
// the program folder is a folder of its own for the whole run.
const QString& languageFile() {
    static int argc = 1;
    static char name[] = "fuzz_tray_language";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir folder;
    static const QString file = [] {
        if (!folder.isValid()) __builtin_trap();
        platform::setLibraryFolder(folder.path());
        return NewResLoad::LanguageFile();
    }();
    return file;
}

bool crOnlyBeforeLf(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') && (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n'))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ExactBytes in(data, size);
    {
        QFile file(languageFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(in.bytes()) != in.size())
            __builtin_trap();
    }
    NewResLoad::ResetResTexts();
    try {
        NewResLoad::LoadResTexts();
    } catch (const platform::Error&) {
        __builtin_trap();  // the file is there: reading it never fails
    }
    for (int id = 0; id < NewResLoad::kFileTexts; ++id) {
        const QString text = NewResLoad::ResText(id);
        if (!crOnlyBeforeLf(text) || NewResLoad::ResText(id + 1000) != text) __builtin_trap();
    }
    if (!NewResLoad::ResText(-1).isEmpty()) __builtin_trap();
    return 0;
}
