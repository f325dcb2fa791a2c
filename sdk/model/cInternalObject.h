#pragma once
// The application's lower-level door into its session: command numbers of its
// own, raw commands and messages, named data by user name, internal server
// settings, the internal contact identifier, the login language and the session
// tag. Each session owns one (IMApp::InternalObject); applications cannot make one.
#include "sdk/model/IMContact.h"
#include "sdk/model/IMSetting.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class IMApp;

class cInternalObject : public QObject {
    Q_OBJECT

public:
    static constexpr int kMessageCapacity = 1001;

    cInternalObject();
    ~cInternalObject() override;

    // True when the number is registered.
    Q_INVOKABLE bool IsInternal(qint16 cmd) const;
    // The transport's session tag as text.
    Q_INVOKABLE QString LLA() const;
    // A received command of that number reaches the application as
    // InternalCommandReceived; registering twice changes nothing.
    Q_INVOKABLE void RegisterCommandHandler(qint16 cmd);
    // [own user id][cmd][Params] through the session's send primitive.
    Q_INVOKABLE void SendCommand(qint16 cmd, const QByteArray& Params);
    // The language value the next login sends.
    Q_INVOKABLE void SetLangId(qint32 lId);
    // An unregistered number is ignored.
    Q_INVOKABLE void UnregisterCommandHandler(qint16 cmd);
    // CRC-32 of the contact's user name, whatever its network.
    Q_INVOKABLE qint32 GetInternalId(const std::shared_ptr<IMContact>& contact) const;
    // Makes or updates an internal server setting.
    std::shared_ptr<IMSetting> AddInternalSetting(const QString& Name, const QVariant& Value);
    // A message packet by user name (1061 when stored, else 1060) whose channel,
    // kind and value the application formats itself in `ba`; it goes straight to
    // the transport. The whole packet must fit 1001 bytes.
    Q_INVOKABLE void SendMessageInternal(const QString& Username, const QByteArray& ba, bool bStoreAndForward = false);
    // A named value to a user on the channel "SDK"; needs the session logged on.
    Q_INVOKABLE void SendDataInternal(const QString& Username, const QString& Name, const QVariant& Data = QVariant(),
                                      bool Store = false);

    // Inside the library.
    void setParent(const std::shared_ptr<IMApp>& app) { m_parent = app; }

private:
    std::shared_ptr<IMApp> app() const;

    std::weak_ptr<IMApp> m_parent;
};
