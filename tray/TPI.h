#pragma once
// The program's plug-in class: it lets a host messenger offer the signature feature as an
// entry of its own menu. The host hands its TApp to Init; while the host's user is logged on
// the entry "EmailSignature:Signature" stands in the host's menu group "Configuracion", and
// choosing it shows the tray form's "Settings" window. The stand-alone program never creates
// this class.
#include "plugin/Creatable.h"

#include <QPointer>

namespace xferhub {
class Notifier;
}

class TPI : public Plugwell::Creatable::TPI,
            public Plugwell::TBtnH,
            public Plugwell::TCmdH,
            public Plugwell::TObjH {
    Q_OBJECT
    Q_INTERFACES(Plugwell::TPI Plugwell::TBtnH Plugwell::TCmdH Plugwell::TObjH)

public:
    static constexpr char kMenuName[] = "EmailSignature:Signature";
    static constexpr char kMenuGroup[] = "Configuracion";
    static constexpr int kNameText = 1;  // language text of the plug-in's name and menu entry

    explicit TPI(QObject* parent = nullptr);
    ~TPI() override;

    QString Name() override;
    Q_INVOKABLE bool Init(Plugwell::TApp*& VomApp) override;
    Q_INVOKABLE void PostInit() override {}
    Q_INVOKABLE void Terminate() override;
    Q_INVOKABLE void Conected() override;
    Q_INVOKABLE void Disconected() override;
    Q_INVOKABLE void StatusChanged() override {}
    Q_INVOKABLE void PostConected() override {}

    Q_INVOKABLE void BtnClick(QString& BtnName) override;
    Q_INVOKABLE void BtnMenuClick(QString& BtnName, QString& MenuName) override;

    Q_INVOKABLE void CmdReceived(qint16& Cmd, QByteArray& Params, bool& LocalCmd) override;

    Q_INVOKABLE bool CreateObj(qint16& ObjType, qint32& ObjId, Plugwell::TObj*& Obj, QString& Params) override;
    Q_INVOKABLE void DestroyObj(Plugwell::TObj*& Obj) override;

    Plugwell::TApp* Host() const { return m_host; }

private:
    Plugwell::TApp* m_host = nullptr;
};

// The program-wide notifier of the plug-in entry, made by TPI::Conected and raised and dropped
// by TPI::Disconected; the tray form unloads itself on its Terminate. Null outside the entry.
xferhub::Notifier* PluginNotifier();
