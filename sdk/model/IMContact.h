#pragma once
// The public contact object. It holds one contact of any network through the
// contact contract and forwards every member unchanged: results and failures are
// the contact's own. Applications receive it; only the library makes it.
#include "sdk/model/IMContactInterface.h"

#include <QObject>

#include <memory>

class IMContact : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE setDisplayName)
    Q_PROPERTY(QString Email READ Email)
    Q_PROPERTY(QString FirstName READ FirstName)
    Q_PROPERTY(qint32 ID READ ID)
    Q_PROPERTY(bool InAllContacts READ InAllContacts)
    Q_PROPERTY(bool InHisContacts READ InHisContacts)
    Q_PROPERTY(bool InMyContacts READ InMyContacts)
    Q_PROPERTY(QString LastName READ LastName)
    Q_PROPERTY(qint32 NetworkType READ networkTypeNumber)
    Q_PROPERTY(qint32 Status READ statusNumber)
    Q_PROPERTY(QVariant Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString Username READ Username)
    Q_PROPERTY(bool IsAutomaticContact READ IsAutomaticContact)

public:
    IMContact();
    ~IMContact() override;

    void setDisplayName(const QString& name);
    QString DisplayName() const;
    QString Email() const;
    QString FirstName() const;
    qint32 ID() const;
    bool InAllContacts() const;
    bool InHisContacts() const;
    bool InMyContacts() const;
    QString LastName() const;
    IMNetworkType NetworkType() const;
    std::shared_ptr<SessionLink> ParentApp() const;
    Q_INVOKABLE void SendData(const QString& Name, const QVariant& Data = QVariant(), bool Store = false);
    std::shared_ptr<IMFileTransfer> SendFile(const QString& filePath);
    Q_INVOKABLE void SendIsTyping(bool IsTyping);
    Q_INVOKABLE void SendMessage(const QString& Message);
    IMContactStatus Status() const;
    void setTag(const QVariant& value);
    QVariant Tag() const;
    QString Username() const;
    Q_INVOKABLE bool InGroup(const QString& GroupName);
    std::shared_ptr<IMGroups> ParentGroups();
    Q_INVOKABLE void AddContact(const QString& GroupName = QString());
    Q_INVOKABLE void CopyToGroup(const QString& GroupName);
    Q_INVOKABLE void MoveToGroup(const QString& GroupName, const QString& szFromGroup = QString::fromLatin1(kAllGroups));
    Q_INVOKABLE void RemoveContact(const QString& GroupName = QString::fromLatin1(kAllGroups));
    Q_INVOKABLE void RemoveFromHisContacts();
    Q_INVOKABLE void UpdateContactInfo();
    Q_INVOKABLE QString VoiceChat();
    Q_INVOKABLE QString VideoChat();
    bool IsAutomaticContact() const;
    // Grants the contact's authorization request (Authorize with True).
    Q_INVOKABLE void AuthorizationRequestAccept();

    // Inside the library: the contact this facade stands for.
    void SetInterface(std::shared_ptr<IMContactInterface> contact);
    std::shared_ptr<IMContactInterface> GetInterface() const { return m_contact; }

private:
    // The held contact; a facade that holds none fails with error 91.
    IMContactInterface& contact() const;
    qint32 networkTypeNumber() const { return NetworkType(); }
    qint32 statusNumber() const { return Status(); }

    std::shared_ptr<IMContactInterface> m_contact;
};
