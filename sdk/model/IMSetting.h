#pragma once
// One server-stored value of the logged-on user. A user setting's stored name is
// "V:" and its name part, its value one variant in the packet buffer's encoding;
// an internal setting (kept by the library itself: "FUNC", "REC", the public
// network accounts) has a bare stored name and raw bytes as value. Changing a
// value sends it to the server at once.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class IMApp;

class IMSetting : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QVariant Value READ Value WRITE setValue)

public:
    static constexpr int kUserValueCapacity = 4001;

    IMSetting();
    ~IMSetting() override;

    std::shared_ptr<IMApp> ParentApp() const { return m_parent.lock(); }
    void setParentApp(const std::shared_ptr<IMApp>& app) { m_parent = app; }

    // The stored name without its "V:" prefix.
    QString Name() const;
    // A user setting: the value read back from its encoding; an internal one: its bytes.
    QVariant Value() const;
    // A user setting takes any value the packet buffer can encode; an internal
    // one only a byte array (anything else is ignored). The value is stored, then
    // sent with command 100 unless it is empty. An internal value longer than
    // 32767 bytes cannot be sent and is refused (Overflow) without being stored.
    void setValue(const QVariant& v);
    Q_INVOKABLE void Remove();

    // Inside the library.
    void Init(const QString& Name, const QByteArray& Value);
    void setRawName(const QString& name) { m_name = name; }
    const QString& RawName() const { return m_name; }
    const QByteArray& ValueBytes() const { return m_value; }
    bool IsUserSetting() const;

private:
    std::weak_ptr<IMApp> m_parent;
    QString m_name;
    QByteArray m_value;
};
