#include "NewResLoad.h"

#include "Cons.h"
#include "platform/Error.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <array>
#include <cmath>
#include <optional>

namespace NewResLoad {
namespace {

constexpr int kFileNotFound = 53;

struct Table {
    std::array<QString, kTextCount> texts;
    bool read = false;
};

Table& table() {
    static Table t;
    return t;
}

// The number before the colon: a decimal number, rounded half to even, 0 to 999.
std::optional<int> lineNumber(const QString& key) {
    bool ok = false;
    const double value = key.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    const double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
    if (rounded < 0 || rounded >= kFileTexts) return std::nullopt;
    return int(rounded);
}

QString unescape(QString text) {
    text.remove(QStringLiteral("\\r"));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    return text;
}

}  // namespace

QString LanguageFile() {
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString beside = QDir(Cons::AppPath()).filePath(program + QStringLiteral(".lng"));
    if (QFileInfo::exists(beside)) return beside;
    // In a host's process the plug-in library reads the tray program's file, which is
    // installed beside it.
    const QFileInfo module(platform::moduleFile(reinterpret_cast<const void*>(&LanguageFile)));
    const QString moduleFile = module.canonicalFilePath();
    if (moduleFile.isEmpty() || moduleFile == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return beside;
    const QString own = module.dir().filePath(QStringLiteral("Sabrel.lng"));
    return QFileInfo::exists(own) ? own : beside;
}

void LoadResTexts() {
    Table& t = table();
    t.read = true;
    QFile file(LanguageFile());
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Error(kFileNotFound, QStringLiteral("File not found: ") + file.fileName(),
                              platform::trailElement(QStringLiteral("NewResLoad.LoadResTexts"), __LINE__));
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        // The stream ends a line at LF or CR LF; a lone CR ends one too, so that a
        // file with CR line ends gives its entries rather than one long line.
        const QStringList lines = in.readLine().split(QLatin1Char('\r'));
        for (const QString& line : lines) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0) continue;
            const std::optional<int> number = lineNumber(line.left(colon));
            if (!number) continue;
            t.texts[size_t(*number)] = unescape(line.mid(colon + 1));
        }
    }
}

QString ResText(int Id) {
    if (!table().read) LoadResTexts();
    if (Id < 0) return {};
    return table().texts[size_t(Id % 1000)];
}

void ResetResTexts() { table() = Table{}; }

}  // namespace NewResLoad
