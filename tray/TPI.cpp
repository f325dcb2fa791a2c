/*
 * Connects the plug-in entry to its host. Init keeps the host and sets the language base. Conected
 * makes a fresh notifier and adds the menu entry unless the host's "FUNC" setting reports success.
 * Disconected removes the entry, then raises and drops the notifier; menu clicks open the tray
 * form's Settings window.
 */
#include "TPI.h"

#include "filetransfer/Notifier.h"
#include "tray/Principal.h"
#include "tray/frmEmail.h"

#include "plugin/TApp.h"

namespace {

// The QPointer turns null by itself if the notifier is deleted elsewhere, so PluginNotifier never
// returns a dangling pointer.
QPointer<xferhub::Notifier>& notifierSlot() {
    static QPointer<xferhub::Notifier> notifier;
    return notifier;
}

// The language file's failure stays here: the host gets an empty name instead.
QString nameText() { return frmEmail::Text(TPI::kNameText); }

}  // namespace

xferhub::Notifier* PluginNotifier() { return notifierSlot().data(); }

TPI::TPI(QObject* parent) : Plugwell::Creatable::TPI(parent) {}

TPI::~TPI() = default;

QString TPI::Name() { return nameText(); }

bool TPI::Init(Plugwell::TApp*& VomApp) {
    m_host = VomApp;
    // For example, a host language of 2 gives a base of 2000; with no host the base is 0.
    Principal::LangBase = m_host != nullptr ? m_host->AppLang() * 1000 : 0;
    return true;
}

void TPI::Terminate() { m_host = nullptr; }

void TPI::Conected() {
    // A second Conected without a Disconected between them deletes the earlier notifier, so only
    // one exists at a time.
    delete notifierSlot().data();
    notifierSlot() = new xferhub::Notifier(this);
    if (m_host == nullptr) return;
    QString setting = QStringLiteral("FUNC");
    QByteArray data;
    if (m_host->UserGetSetting(setting, data)) return;
    QString name = QString::fromLatin1(kMenuName);
    QString group = QString::fromLatin1(kMenuGroup);
    Plugwell::TBtnH* handler = this;
    QString text = nameText();
    qint16 enableMode = 1;
    qint32 index = -1;
    m_host->MenuAdd(name, group, handler, text, enableMode, index);
}

void TPI::Disconected() {
    if (m_host != nullptr) {
        QString name = QString::fromLatin1(kMenuName);
        m_host->MenuRemove(name);
    }
    // A host may log off without having logged on: there is then no notifier to raise.
    if (QPointer<xferhub::Notifier> notifier = notifierSlot()) {
        // The slot is cleared before raising, so PluginNotifier already returns null while
        // Terminate is handled; deleteLater keeps the object alive until control is back in the
        // event loop.
        notifierSlot() = nullptr;
        notifier->RaiseTerminate();
        notifier->deleteLater();
    }
}

void TPI::BtnClick(QString& /*BtnName*/) { frmEmail::instance().ShowSettings(); }

void TPI::BtnMenuClick(QString& /*BtnName*/, QString& MenuName) {
    // Clicks on any other entry of the host's menu are ignored.
    if (MenuName != QLatin1String(kMenuName)) return;
    frmEmail& form = frmEmail::instance();
    form.SetCaption(nameText());
    form.ShowSettings();
}

void TPI::CmdReceived(qint16& /*Cmd*/, QByteArray& /*Params*/, bool& /*LocalCmd*/) {}

bool TPI::CreateObj(qint16& /*ObjType*/, qint32& /*ObjId*/, Plugwell::TObj*& /*Obj*/, QString& /*Params*/) {
    return false;
}

void TPI::DestroyObj(Plugwell::TObj*& /*Obj*/) {}
