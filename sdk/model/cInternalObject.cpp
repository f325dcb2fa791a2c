/*
 * Forwards each request to the session that owns it, reached through a weak pointer so this object
 * never keeps the session alive. Every member first resolves that pointer with app(), which throws
 * ObjectNotSet once the session is gone or was never set. Command numbers go to the session's
 * registry, the language and tag to its server, and settings to its store. Messages are either
 * built here as raw packets or handed to the session's named-data path.
 */
#include "cInternalObject.h"

#include "platform/Util.h"
#include "sdk/model/Crc32.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMSettings.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/SessionTransport.h"

cInternalObject::cInternalObject() = default;
cInternalObject::~cInternalObject() = default;

std::shared_ptr<IMApp> cInternalObject::app() const {
    std::shared_ptr<IMApp> a = m_parent.lock();
    if (!a) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return a;
}

bool cInternalObject::IsInternal(qint16 cmd) const { return app()->InternalCommandRegistry().IsInternal(cmd); }

QString cInternalObject::LLA() const { return app()->GetServer().ClaSes4(); }

void cInternalObject::RegisterCommandHandler(qint16 cmd) { app()->InternalCommandRegistry().Register(cmd); }

void cInternalObject::SendCommand(qint16 cmd, const QByteArray& Params) { app()->SendCommand(cmd, Params); }

void cInternalObject::SetLangId(qint32 lId) { app()->GetServer().SetLang(lId); }

void cInternalObject::UnregisterCommandHandler(qint16 cmd) { app()->InternalCommandRegistry().Unregister(cmd); }

qint32 cInternalObject::GetInternalId(const std::shared_ptr<IMContact>& contact) const {
    if (!contact) throw Globals::RuntimeError(Globals::kObjectNotSet);
    // The fixed seed -1 makes the same user name give the same identifier in every session.
    return Crc32::Compute(contact->Username(), -1);
}

std::shared_ptr<IMSetting> cInternalObject::AddInternalSetting(const QString& Name, const QVariant& Value) {
    const std::shared_ptr<IMSettings> settings = app()->SettingsStore();
    if (!settings) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return settings->AddInternal(Name, Value);
}

void cInternalObject::SendMessageInternal(const QString& Username, const QByteArray& ba, bool bStoreAndForward) {
    const std::shared_ptr<IMApp> a = app();
    // The full capacity is zeroed up front, and after writing the packet is cut to the written
    // length, so the unused tail is never sent.
    QByteArray packet(kMessageCapacity, '\0');
    // A buffer object of its own: a received packet may still be read meanwhile.
    Nodrix::Util u;
    u.PutInt32(packet, 0, a->UserId());
    // The command number, the user name and the caller's bytes follow the user id in that order.
    u.PutInt16(packet, -1,
               bStoreAndForward ? SessionCommands::CmdSendMsgToNameStored : SessionCommands::CmdSendMsgToName);
    u.PutString(packet, -1, Username);
    if (!ba.isEmpty()) u.PutBytes(packet, ba, -1);
    packet.truncate(u.WriteLength());
    a->GetServer().SendPacket(packet);
}

void cInternalObject::SendDataInternal(const QString& Username, const QString& Name, const QVariant& Data, bool Store) {
    const std::shared_ptr<IMApp> a = app();
    // The not-connected error is recorded on the session first, so RaiseLastError reports that
    // error.
    if (!a->SessionActive()) {
        a->Errors().ErrorNotConnected();
        a->Errors().RaiseLastError();
    }
    a->SendMsgVariantByName(Username, QString::fromLatin1(Channels::kSdk), Channels::kSdkKind,
                            SdkDataPayload::value(Name, Data), Store);
}
