// A Qt plug-in of another kind: a library without the plug-in interface of these contracts.
#include <QObject>
#include <QtPlugin>

class ForeignPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.SomethingElse")
};

#include "ForeignPlugin.moc"
