#pragma once
// A host for the tray program's plug-in: its language number and user settings are set by the
// test, and its menu keeps the entries plug-ins add, so the test can choose them as a user
// would. Every other member does nothing.
#include "plugin/CreatableTApp.h"
#include "plugin/TBtnH.h"

#include <QMap>
#include <QStringList>

namespace tray_test {

class MenuHostApp : public Plugwell::Creatable::TApp {
public:
    struct Entry {
        QString group;
        Plugwell::TBtnH* handler = nullptr;
        QString text;
        qint16 enableMode = 0;
        qint32 index = 0;
    };

    qint32 language = 0;
    QMap<QString, QByteArray> userSettings;
    QMap<QString, Entry> menu;
    QStringList calls;

    qint32 AppLang() override {
        calls << QStringLiteral("AppLang");
        return language;
    }
    bool UserGetSetting(QString& Name, QByteArray& Data) override {
        calls << QStringLiteral("UserGetSetting ") + Name;
        if (!userSettings.contains(Name)) return false;
        Data = userSettings.value(Name);
        return true;
    }
    bool MenuAdd(QString& Name, QString& Group, Plugwell::TBtnH*& BtnHandler, QString& Text, qint16& EnableMode,
                 qint32& Index) override {
        calls << QStringLiteral("MenuAdd ") + Name;
        menu.insert(Name, {Group, BtnHandler, Text, EnableMode, Index});
        return true;
    }
    bool MenuRemove(QString& Name) override {
        calls << QStringLiteral("MenuRemove ") + Name;
        return menu.remove(Name) > 0;
    }

    // The user chooses a menu entry: the host tells the entry's handler.
    bool choose(const QString& name) {
        if (!menu.contains(name)) return false;
        QString button = name;
        QString entry = name;
        menu.value(name).handler->BtnMenuClick(button, entry);
        return true;
    }
};

}  // namespace tray_test
