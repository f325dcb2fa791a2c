// Install runs over registry fixtures: the store, the signature files, the install
// log and the result shown must equal the hand-written files of each case.
#include "SignatureFixture.h"
#include "support/TestSupport.h"

#include "platform/Registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace signature_tests;

// Root of the expected files. Each case has an after/ folder, each fixture a before/ folder, and
// page.htm at the top holds the page every written signature file must equal.
const QString kGolden = QStringLiteral(SIGNATURE_GOLDEN_DIR);
// Only these two store files are copied in and compared. A store file absent from a case's after/
// folder must also be absent from the store after the run.
const QStringList kStoreFiles = {QStringLiteral("HKEY_LOCAL_MACHINE.reg"), QStringLiteral("HKEY_CURRENT_USER.reg")};

// An unreadable file becomes a marker text naming its path, so a failed comparison shows which
// file could not be read instead of two empty arrays.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

// The expected files use LF line ends, while the compared run output uses CR LF. Converting makes
// a plain-text golden file comparable.
QByteArray withCrLf(QByteArray text) { return text.replace("\n", "\r\n"); }

// Every file below the folder, as "<prefix>/<relative path>".
QStringList filesBelow(const QString& folder, const QString& prefix) {
    QStringList found;
    // Hidden is included so dot files, such as ".htm" from an empty signature name, are listed
    // too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found.append(prefix + QLatin1Char('/') + QDir(folder).relativeFilePath(it.next()));
    return found;
}

struct GoldenCase {
    const char* name;     // folder of the expected files
    const char* fixture;  // folder whose "before" holds the store files at the start
    int runs;
    // Defaults to false, so the cases that do not set it run without the client's folder.
    bool clientFolder = false;  // "appdata" holds the mail client's folder "Microsoft"
};

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override {
        m_previousFolder = QDir::currentPath();
        // The C locale makes the log's time line the same on every machine.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override {
        QDir::setCurrent(m_previousFolder);
        qunsetenv("appdata");
        // Back to the in-memory store, so later tests do not read or write this case's store
        // folder.
        platform::Registry::instance().setInMemory(true);
    }
    QString m_previousFolder;
};

TEST_P(GoldenRun, StoreFilesLogAndResultEqualTheGoldenFiles) {
    const GoldenCase c = GetParam();
    // A fresh folder named after the case, so a case never sees files from another case or an
    // earlier run.
    const QString root = testing_support::freshFolder(QStringLiteral("signature_golden_") + QLatin1String(c.name));
    const QString store = root + QStringLiteral("/store");
    const QString appdata = root + QStringLiteral("/appdata");
    const QString program = root + QStringLiteral("/program");
    const QString run = root + QStringLiteral("/run");
    for (const QString& folder : {store, appdata, program, run}) ASSERT_TRUE(QDir().mkpath(folder));
    // Only cases with this folder expect a signature for the mail clients that need it. The
    // _no_client_folder cases run the same fixture without it and expect nothing installed.
    if (c.clientFolder) {
        ASSERT_TRUE(QDir().mkpath(appdata + QStringLiteral("/Microsoft")));
    }
    const QString before = kGolden + QLatin1Char('/') + QLatin1String(c.fixture) + QStringLiteral("/before/");
    for (const QString& file : kStoreFiles) {
        if (QFile::exists(before + file)) {
            ASSERT_TRUE(QFile::copy(before + file, store + QLatin1Char('/') + file));
        }
    }

    // While the run lasts, the store reads and writes the .reg files in `store`, so the run's
    // registry changes end up as files to compare.
    platform::Registry& registry = platform::Registry::instance();
    registry.setInMemory(false);
    registry.setFolder(store);
    // The run takes the signature folder from the appdata variable and writes EmailLog.txt into
    // the current folder, here `run`.
    qputenv("appdata", appdata.toUtf8());
    ASSERT_TRUE(QDir::setCurrent(run));

    Sabrel::SignatureRunState state;
    QList<Result> shown;
    // All runs share one state, and each builds a new EmailSig. oe6_second runs twice over the oe6
    // fixture to check what a second run changes.
    for (int i = 0; i < c.runs; ++i) Sabrel::EmailSig(state, services(program, shown)).CreateSig(1);

    const QString after = kGolden + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral("/after/");
    // Golden files write the case's absolute folders as @PROGRAM@ and @APPDATA@, because those
    // paths differ on each machine.
    const auto expand = [&](QByteArray text) {
        return text.replace("@PROGRAM@", program.toUtf8()).replace("@APPDATA@", appdata.toUtf8());
    };
    for (const QString& file : kStoreFiles) {
        SCOPED_TRACE(file.toStdString());
        if (QFile::exists(after + file)) {
            EXPECT_EQ(readFile(store + QLatin1Char('/') + file).toStdString(),
                      expand(readFile(after + file)).toStdString());
        } else {
            EXPECT_FALSE(QFile::exists(store + QLatin1Char('/') + file));
        }
    }
    EXPECT_EQ(readFile(run + QStringLiteral("/EmailLog.txt")).toStdString(),
              withCrLf(expand(readFile(after + QStringLiteral("EmailLog.txt")))).toStdString());

    // Files below both folders, each prefixed with its folder name and sorted, must equal
    // files.txt line for line, and each must hold the page.
    QStringList written = filesBelow(appdata, QStringLiteral("appdata")) + filesBelow(program, QStringLiteral("program"));
    written.sort();
    const QString expectedFiles = QString::fromUtf8(readFile(after + QStringLiteral("files.txt")));
    EXPECT_EQ(written, expectedFiles.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    const QByteArray page = withCrLf(readFile(kGolden + QStringLiteral("/page.htm")));
    for (const QString& file : written) EXPECT_EQ(readFile(root + QLatin1Char('/') + file), page) << file.toStdString();

    // result.txt holds the caption, label and text on its first three lines, with each CR LF in
    // the text written as the four characters \r\n.
    const QStringList result = QString::fromUtf8(readFile(after + QStringLiteral("result.txt"))).split(QLatin1Char('\n'));
    // One result is shown for each run; only the last is compared.
    ASSERT_EQ(shown.size(), c.runs);
    ASSERT_GE(result.size(), 3);
    EXPECT_EQ(shown.last().caption, result[0]);
    EXPECT_EQ(shown.last().label, result[1]);
    EXPECT_EQ(shown.last().text, QString(result[2]).replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n")));
    // A menu run empties the installed-clients list after showing it.
    EXPECT_TRUE(state.InstalledClients.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Clients, GoldenRun,
                         ::testing::Values(GoldenCase{"oe4", "oe4", 1}, GoldenCase{"oe6", "oe6", 1},
                                           GoldenCase{"o2000", "o2000", 1, true}, GoldenCase{"o2002", "o2002", 1, true},
                                           GoldenCase{"o2003", "o2003", 1, true}, GoldenCase{"empty", "empty", 1},
                                           GoldenCase{"oe6_second", "oe6", 2},
                                           // No mail client's folder above "Signatures": nothing to install.
                                           GoldenCase{"o2000_no_client_folder", "o2000", 1},
                                           GoldenCase{"o2002_no_client_folder", "o2002", 1},
                                           GoldenCase{"o2003_no_client_folder", "o2003", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
