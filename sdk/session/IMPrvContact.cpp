/*
 * Holds one private-network contact's record, filled either from a contact-list text record or
 * from search results. It answers list, group and status questions through the session it holds
 * weakly. It also sends messages, typing state, data, file offers and chat invitations to the
 * contact over session channels, and changes its folders through session commands. app() throws
 * once the session is gone, and loggedOn() also requires an active session. Most sending actions
 * first put the contact into the session's contacts.
 */
#include "IMPrvContact.h"

#include "filetransfer/Xferhub.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Util.h"
#include "sdk/model/AudioVideoStuff.h"
#include "sdk/model/ErrorState.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMContacts.h"
#include "sdk/model/IMGroup.h"
#include "sdk/model/IMGroups.h"
#include "sdk/model/WrapIMC.h"
#include "sdk/codec/ChannelPayloads.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/session/ContactFolderOps.h"
#include "sdk/codec/ContactListParams.h"
#include "sdk/codec/ContactRecord.h"
#include "sdk/codec/FieldText.h"
#include "sdk/session/FileTransferPayloads.h"
#include "sdk/session/IMApp.h"
#include "sdk/session/IMFileTransfer.h"
#include "sdk/codec/ObjectParams.h"
#include "sdk/session/SessionFileTransfers.h"
#include "sdk/codec/UserParams.h"

#include <QFileInfo>

#include <limits>

namespace {

// Runtime error numbers raised here: overflow and file-not-found by SendFile, out-of-range by
// field.
constexpr int kErrOverflow = 6;
constexpr int kErrOutOfRange = 9;
constexpr int kErrFileNotFound = 53;
constexpr int kLocalInterface = 1;
// Kind and direction passed to SaveToLog for every entry this file logs.
constexpr qint16 kLogKind = 101;
constexpr quint8 kSent = 1;

// A short record throws error 9 at its first missing field, so InitContact stops partway with the
// earlier fields already assigned.
QString field(const QStringList& fields, int index) {
    if (index >= fields.size())
        throw platform::Error(kErrOutOfRange, QStringLiteral("Subscript out of range"),
                              QString::fromLatin1(Globals::kLibraryName));
    return fields.at(index);
}

}  // namespace

std::shared_ptr<IMApp> IMPrvContact::app() const {
    std::shared_ptr<IMApp> a = iParent.lock();
    if (!a) throw Globals::RuntimeError(Globals::kObjectNotSet);
    return a;
}

// Adds to app() the check that the session is active, calling ErrorNotConnected otherwise.
std::shared_ptr<IMApp> IMPrvContact::loggedOn() const {
    std::shared_ptr<IMApp> a = app();
    if (!a->SessionActive()) a->Errors().Fail(&ErrorState::ErrorNotConnected);
    return a;
}

std::shared_ptr<IMContact> IMPrvContact::facade() { return Types::WrapIMC(shared_from_this()); }

std::shared_ptr<SessionLink> IMPrvContact::ParentApp() const { return iParent.lock(); }

// Returns null once the session is gone, where app() would throw.
std::shared_ptr<IMContact> IMPrvContact::GetIMC() const {
    const std::shared_ptr<IMApp> a = iParent.lock();
    return a ? a->GetIMC(*this) : nullptr;
}

// ---- Record ----

void IMPrvContact::InitContact(qint32 ID, const QString& Text) {
    iID = ID;
    const QStringList fields = ContactRecord::fields(Text);
    iUsername = field(fields, ContactRecord::kUsername);
    iNick = field(fields, ContactRecord::kDisplayName);
    iNombre = field(fields, ContactRecord::kFirstName);
    iApellido = field(fields, ContactRecord::kLastName);
    iEmail = field(fields, ContactRecord::kEmail);
    constexpr qint32 kMin32 = std::numeric_limits<qint32>::min(), kMax32 = std::numeric_limits<qint32>::max();
    // Each number is read within the bounds of the member's type; flags use qint16 bounds before
    // the narrowing cast.
    iStatus = ContactRecord::number(field(fields, ContactRecord::kStatus), kMin32, kMax32);
    setFlags(qint16(ContactRecord::number(field(fields, ContactRecord::kFlags), std::numeric_limits<qint16>::min(),
                                          std::numeric_limits<qint16>::max())));
    iIP = ContactRecord::number(field(fields, ContactRecord::kAddress), kMin32, kMax32);
}

void IMPrvContact::InitContactFromSearch(qint32 ID, const QString& Username, const QString& Nick, const QString& Nombre,
                                         const QString& Apellido, const QString& Email, const QString& /*Sexo*/,
                                         qint16 /*Pais*/, quint8 /*Edad*/, quint8 /*Flag*/) {
    // Sex, country, age and flag are ignored, and status, flags and address keep whatever values
    // they held.
    iID = ID;
    iUsername = Username;
    iNick = Nick;
    iNombre = Nombre;
    iApellido = Apellido;
    iEmail = Email;
}

// ---- Lists and status ----

bool IMPrvContact::InAllContacts() const { return bool(app()->AllContacts()->Item2(iUsername, IMNetworkTypePrivate)); }

bool IMPrvContact::InHisContacts() const {
    // Called only for its login check; the reverse-list flag itself is returned.
    loggedOn();
    return iReverseList;
}

bool IMPrvContact::InMyContacts() const { return bool(loggedOn()->MyContacts()->Item2(iUsername, NetworkType())); }

IMContactStatus IMPrvContact::Status() const {
    // Presence shows only for Granted, Authorized or Automatic flags, with invisible shown as
    // Offline. For example, flags Asking give Unknown whatever iStatus holds.
    switch (iFlags) {
    case kFlagsGranted:
    case kFlagsAuthorized:
    case kFlagsAutomatic:
        return iStatus == kStatusInvisible ? IMContactStatusOffline : IMContactStatus(iStatus);
    default:
        return IMContactStatusUnknown;
    }
}

bool IMPrvContact::InGroup(const QString& GroupName) {
    return loggedOn()->IsUserInGroup(IMNetworkTypePrivate, iID, GroupName);
}

std::shared_ptr<IMGroups> IMPrvContact::ParentGroups() { return app()->UserGroupsLocal(facade()); }

void IMPrvContact::AddToAllContacts() {
    // Membership is by username, so a second call adds nothing and raises no event.
    if (InAllContacts()) return;
    const std::shared_ptr<IMApp> a = app();
    a->AllContacts()->Add(shared_from_this(), IMNetworkTypePrivate);
    a->RaiseContactAddedToAllContacts(facade());
}

void IMPrvContact::UpdateContactInfo() { app()->RaiseContactInformationUpdated(facade()); }

// ---- Sending ----

void IMPrvContact::setDisplayName(const QString& name) {
    const std::shared_ptr<IMApp> a = loggedOn();
    // An empty name sends nothing, but only after the login check has run.
    if (name.isEmpty()) return;
    RenameObjectParams p;
    p.type = ContactListParams::kPrivateContact;
    p.id = iID;
    // Cut to kMaxDisplayNameChars; the local nick then keeps the cut text, matching what was sent.
    p.text = FieldText::left(name, kMaxDisplayNameChars);
    a->SendCommand(SessionCommands::CmdRenameObject, p.buildExact());
    iNick = p.text;
}

void IMPrvContact::SendMessage(const QString& Message) {
    const std::shared_ptr<IMApp> a = loggedOn();
    // Sending actions first place the contact in the session's contacts, raising the added event
    // the first time only.
    AddToAllContacts();
    // Limited by both a character count and the payload's byte limit; the log receives the same
    // cut text.
    const QString text = FieldText::left(Message, kMaxMessageChars, TextPayload::kMaxTextBytes);
    a->SendMsg(iID, QString::fromLatin1(Channels::kMessages), Channels::kText,
               TextPayload::body(text, platform::Clock::tickCount()), true);
    a->SaveToLog(kLogKind, iID, iUsername, QStringLiteral("Message Sent"), text, kSent);
}

void IMPrvContact::SendIsTyping(bool IsTyping) {
    const std::shared_ptr<IMApp> a = loggedOn();
    AddToAllContacts();
    // Typing state travels as a qint16, 1 or 0.
    a->SendMsgVariant(iID, QString::fromLatin1(Channels::kMessages), Channels::kTyping,
                      QVariant::fromValue(qint16(IsTyping ? 1 : 0)), true);
}

void IMPrvContact::SendData(const QString& Name, const QVariant& Data, bool Store) {
    const std::shared_ptr<IMApp> a = loggedOn();
    AddToAllContacts();
    a->SendMsgVariant(iID, QString::fromLatin1(Channels::kSdk), Channels::kSdkKind, SdkDataPayload::value(Name, Data),
                      Store);
}

std::shared_ptr<IMFileTransfer> IMPrvContact::SendFile(const QString& filePath) {
    const std::shared_ptr<IMApp> a = loggedOn();
    if (!a->FTEnabled()) a->Errors().Fail(&ErrorState::ErrorInvalidCall);
    const QFileInfo file(filePath);
    // A path that is not a regular file, such as a folder, throws 53.
    if (!file.isFile()) throw Globals::RuntimeError(kErrFileNotFound);
    // The offer carries the size as a signed 32-bit number.
    if (file.size() > std::numeric_limits<qint32>::max()) throw Globals::RuntimeError(kErrOverflow);
    const std::shared_ptr<IMFileTransfer> transfer = IMFileTransfer::create();
    // The ID is the tick count as decimal text. The transfer is outgoing, has no peer address
    // until StartSending, and keeps the absolute path.
    transfer->Init(a, iID, file.fileName(), file.size(), QString::number(platform::Clock::tickCount()),
                   a->FTMngr().GetRandomKey(), QString(), false, file.absoluteFilePath(), IMNetworkTypePrivate);
    AddToAllContacts();
    FileOffer offer;
    offer.fileName = transfer->FileName();
    // The narrowing keeps the value, since sizes above qint32's maximum were refused above.
    offer.fileSize = qint32(transfer->FileSize());
    offer.transferId = transfer->ID();
    offer.key = transfer->EncryptionKey();
    offer.senderAddress = Nodrix::Util::IPToText(Nodrix::Util::GetLocalIP(kLocalInterface));
    const QByteArray payload = offer.build();
    // Entered in the session's store before the offer leaves, so the store already holds it when
    // an answer with this ID comes back.
    a->FileTransfers().Enter(transfer);
    a->SendMsgVariant(iID, QString::fromLatin1(Channels::kFileTransfer), FileTransferChannel::kOffer,
                      QVariant(payload), false);
    return transfer;
}

void IMPrvContact::Authorize(bool bAuthorize) {
    const std::shared_ptr<IMApp> a = loggedOn();
    // A false argument does nothing beyond the login check.
    if (!bAuthorize) return;
    a->SendCommand(SessionCommands::CmdAuthorize, UserParams::authorize(iID));
    a->SendMsgVariant(iID, QString::fromLatin1(Channels::kInternal), Channels::kAuthorizationGranted, QVariant(), true);
    // Only a contact still Asking changes its flags locally; other flags stay as they are.
    if (iFlags == kFlagsAsking) iFlags = kFlagsAuthorized;
}

void IMPrvContact::RemoveFromHisContacts() {
    // Uses app(), not loggedOn(), so no active-session check comes before the command.
    app()->SendCommand(SessionCommands::CmdRemoveFromHisContacts, UserParams::userId(iID));
}

QString IMPrvContact::chatInvitation(bool video) {
    const std::shared_ptr<IMApp> a = loggedOn();
    // Video needs VideoEnabled, voice needs AVEnabled.
    if (!(video ? a->VideoEnabled() : a->AVEnabled())) a->Errors().Fail(&ErrorState::ErrorNotAllowed);
    AddToAllContacts();
    QString mid, hid, room;
    // Both kinds create their IDs and room the same way; the same values go into the returned URL
    // and the invitation sent to the contact.
    AudioVideoStuff::NuevoVoiceChat(a->LoginName(), iUsername, mid, hid, room);
    const QString url = video ? AudioVideoStuff::GenerarVideoChatUrl(*a, mid, hid, a->LoginName(), iUsername, room)
                              : AudioVideoStuff::GenerarVoiceChatUrl(*a, mid, hid, a->LoginName(), iUsername, room);
    a->SendMsg(iID, QString::fromLatin1(video ? Channels::kVideoChat : Channels::kVoiceChat), Channels::kInvitation,
               ChatInvitationPayload::body(mid, hid, room), false);
    const QString what = video ? QStringLiteral("VideoChat") : QStringLiteral("VoiceChat");
    a->SaveToLog(kLogKind, iID, iUsername, what, what + QStringLiteral(" Sent"), kSent);
    return url;
}

QString IMPrvContact::VoiceChat() { return chatInvitation(false); }
QString IMPrvContact::VideoChat() { return chatInvitation(true); }

// ---- Folders ----

void IMPrvContact::refuseAutomatic() const {
    // Contacts with Automatic flags are refused by add, remove, copy and move.
    if (iFlags == kFlagsAutomatic) app()->Errors().Fail(&ErrorState::ErrorInvalidCall);
}

void IMPrvContact::requireInMyContacts() const {
    const std::shared_ptr<IMApp> a = app();
    if (!a->IsUserInMyContacts(iUsername, NetworkType())) a->Errors().Fail(&ErrorState::ErrorContactNotFound);
}

void IMPrvContact::AddContact(const QString& GroupName) {
    refuseAutomatic();
    app()->AddContact(iUsername, IMNetworkTypePrivate, GroupName);
}

void IMPrvContact::AddToGroup(const QString& GroupName) {
    const std::shared_ptr<IMApp> a = loggedOn();
    const std::shared_ptr<IMGroup> group = a->AddGroup(GroupName);
    // A group whose ID is still 0 keeps the contact as pending, and no command is sent.
    if (group->ID() == 0) {
        group->AddPendingContact(facade());
        return;
    }
    // A contact already in the group calls UserAlreadyInMyList before any command.
    if (group->IsMember(iID, IMNetworkTypePrivate)) a->Errors().Fail(&ErrorState::ErrorUserAlreadyInMyList);
    a->AddObject(group->ID(), ContactListParams::kPrivateContact, iID, iNick);
    a->AddContactToGroupLocal(facade(), GroupName);
}

void IMPrvContact::RemoveFromGroup(const QString& GroupName) {
    const std::shared_ptr<IMApp> a = loggedOn();
    ContactFolderOps::RemoveFromGroup(*a, facade(), iID, IMNetworkTypePrivate, ContactListParams::kPrivateContact, GroupName);
}

void IMPrvContact::RemoveFromMyContacts() {
    const std::shared_ptr<IMApp> a = loggedOn();
    requireInMyContacts();
    ContactFolderOps::RemoveFromMyContacts(*a, shared_from_this(), facade(), iID, IMNetworkTypePrivate, ContactListParams::kPrivateContact);
}

void IMPrvContact::CopyToGroup(const QString& GroupName) {
    try {
        requireInMyContacts();
        refuseAutomatic();
        AddToGroup(GroupName);
    }
    // Errors from these steps pass through KELMORA_PASS_ON under this name.
    KELMORA_PASS_ON("IMPrvContact.IMContactInterface_CopyToGroup")
}

void IMPrvContact::MoveToGroup(const QString& GroupName, const QString& szFromGroup) {
    requireInMyContacts();
    refuseAutomatic();
    const std::shared_ptr<IMApp> a = app();
    const bool fromAll = szFromGroup == QLatin1String(kAllGroups);
    // A named source group must hold the contact; kAllGroups skips that check.
    if (!fromAll) a->VerifyInGroupOrRaiseError(facade(), szFromGroup);
    // bMoved is set only when GetGroup finds no target group before AddToGroup runs.
    if (!a->GetGroup(GroupName)) bMoved = true;
    AddToGroup(GroupName);
    if (!fromAll) {
        RemoveFromGroup(szFromGroup);
        return;
    }
    // From kAllGroups the contact leaves every group it is in except the target, so it ends up in
    // the target alone.
    const std::shared_ptr<IMGroups> groups = ParentGroups();
    for (const std::shared_ptr<IMGroup>& group : *groups)
        if (group->GroupName() != GroupName) RemoveFromGroup(group->GroupName());
}

void IMPrvContact::RemoveContact(const QString& GroupName) {
    refuseAutomatic();
    // Set before either removal runs, and left set whatever the removal does.
    bForcedDelete = true;
    // kAllGroups removes the contact from my contacts entirely; any other name removes it from
    // that group only.
    if (GroupName == QLatin1String(kAllGroups))
        RemoveFromMyContacts();
    else
        RemoveFromGroup(GroupName);
}
