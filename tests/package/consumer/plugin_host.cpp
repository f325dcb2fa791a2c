// A host of the installed tray plug-in: loads SabrelPlugin with QPluginLoader, hands it
// a host object and tells it of a logon and a logoff. Checks the name it reads from its
// installed language file, the menu entry it adds and removes, and that every toolkit
// library in the process is the installed one.
// The package names the plug-in's installed file (MessagingToolkit::SabrelPlugin).
#include "plugin/CreatableTApp.h"
#include "plugin/TPI.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QRegularExpression>

#include <cstdio>

namespace {

class Host : public Plugwell::Creatable::TApp {
public:
    QStringList calls;

    bool MenuAdd(QString& Name, QString& Group, Plugwell::TBtnH*& /*BtnHandler*/, QString& Text,
                 qint16& /*EnableMode*/, qint32& /*Index*/) override {
        calls << QStringLiteral("MenuAdd ") + Name + QLatin1Char(' ') + Group + QLatin1Char(' ') + Text;
        return true;
    }
    bool MenuRemove(QString& Name) override {
        calls << QStringLiteral("MenuRemove ") + Name;
        return true;
    }
};

int failed(const QString& what) {
    std::fprintf(stderr, "plugin_host: %s\n", qPrintable(what));
    return 1;
}

// The toolkit's libraries mapped into this process, by file.
QStringList toolkitLibraries() {
    static const QRegularExpression library(
        QStringLiteral("/lib(Platform|Pelorin|KelmoraCodecs|Kelmora|Brumel|Xferhub|Plugwell|Gateways)\\.so[.0-9]*$"));
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0) continue;
        const QString file = QString::fromLocal8Bit(line.mid(slash));
        if (library.match(file).hasMatch() && !found.contains(file)) found << file;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const QString pluginFile = QStringLiteral(SABREL_PLUGIN_FILE);

    QPluginLoader loader(pluginFile);
    QObject* root = loader.instance();
    if (!root) return failed(QStringLiteral("cannot load ") + pluginFile + QStringLiteral(": ") + loader.errorString());
    auto* plugin = qobject_cast<Plugwell::TPI*>(root);
    if (!plugin) return failed(QStringLiteral("the library's root object is not a plug-in"));

    // The installed plug-in runs on the installed libraries beside it, never a build tree's.
    const QString libraryFolder = QFileInfo(QFileInfo(pluginFile).canonicalPath()).canonicalPath();
    const QStringList libraries = toolkitLibraries();
    bool kelmora = false;
    for (const QString& file : libraries) {
        kelmora = kelmora || QFileInfo(file).fileName().startsWith(QStringLiteral("libKelmora.so"));
        if (QFileInfo(file).canonicalPath() != libraryFolder)
            return failed(file + QStringLiteral(" is not the installed library of ") + libraryFolder);
    }
    if (!kelmora) return failed(QStringLiteral("the plug-in did not load libKelmora"));

    Host host;
    Plugwell::TApp* app = &host;
    if (!plugin->Init(app)) return failed(QStringLiteral("Init refused"));
    const QString name = plugin->Name();
    std::printf("Plug-in: %s\n", qPrintable(name));
    if (name != QStringLiteral("Email Signature")) return failed(QStringLiteral("no name from the language file"));
    plugin->Conected();
    plugin->Disconected();
    plugin->Terminate();
    const QStringList expected = {QStringLiteral("MenuAdd EmailSignature:Signature Configuracion Email Signature"),
                                  QStringLiteral("MenuRemove EmailSignature:Signature")};
    if (host.calls != expected) return failed(QStringLiteral("host calls: ") + host.calls.join(QStringLiteral("; ")));
    for (const QString& call : host.calls) std::printf("%s\n", qPrintable(call));
    return 0;
}
