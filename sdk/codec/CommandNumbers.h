/*
 * Command numbers carried in the 16-bit command field of CommandPacket, split into the commands
 * the client sends and those the server sends, so a number is read against its direction. Several
 * server commands sit 1000 above the client command they answer or mirror, as 1220 and 2220, 1222
 * and 2222, or 1401 and 2401. The stored variants of the send commands lie one above their base:
 * 1040 and 1041, 1060 and 1061, 2040 and 2041.
 */
#pragma once
// The command numbers of the private-network protocol, both directions.
#include <QtGlobal>

namespace SessionCommands {

// Client to server.
inline constexpr qint16 CmdSaveSetting = 100;
inline constexpr qint16 CmdRemoveSetting = 101;
// Parameters are those of LogRecord.
inline constexpr qint16 CmdSaveToLog = 120;
// Takes four zero bytes as parameters (ContactListParams::requestList); the list then arrives as
// 2020 packets, and 2023 marks it complete.
inline constexpr qint16 CmdRequestContactList = 1020;
inline constexpr qint16 CmdSetStatus = 1021;
inline constexpr qint16 CmdSendMsg = 1040;
inline constexpr qint16 CmdSendMsgStored = 1041;
inline constexpr qint16 CmdContactListReceived = 1046;
inline constexpr qint16 CmdSendMsgToName = 1060;
inline constexpr qint16 CmdSendMsgToNameStored = 1061;
inline constexpr qint16 CmdSearchContactsAdvanced = 1200;
inline constexpr qint16 CmdAddObject = 1201;
inline constexpr qint16 CmdRemoveObject = 1202;
inline constexpr qint16 CmdRenameObject = 1203;
inline constexpr qint16 CmdAuthorize = 1205;
inline constexpr qint16 CmdSearchContacts = 1210;
inline constexpr qint16 CmdRequestUserInfo = 1220;
inline constexpr qint16 CmdSaveProfile = 1222;
inline constexpr qint16 CmdAddContact = 1224;
inline constexpr qint16 CmdRemoveFromHisContacts = 1226;
inline constexpr qint16 CmdSendSMS = 1301;
// Parameters are those of FileRelayRequest; the answer is 2401, read by FileRelayReply.
inline constexpr qint16 CmdRequestFileRelay = 1401;

// Server to client.
inline constexpr qint16 CmdLoginData = 200;
inline constexpr qint16 CmdServerMessage = 210;
inline constexpr qint16 CmdDuplicatedLogin = 220;
inline constexpr qint16 CmdContactListItems = 2020;
inline constexpr qint16 CmdContactStatus = 2021;
inline constexpr qint16 CmdContactListCompleted = 2023;
inline constexpr qint16 CmdMsgReceived = 2040;
inline constexpr qint16 CmdStoredMsgReceived = 2041;
inline constexpr qint16 CmdSearchResults = 2200;
inline constexpr qint16 CmdAskAuthorization = 2201;
inline constexpr qint16 CmdUserInfo = 2220;
inline constexpr qint16 CmdProfileSaved = 2222;
inline constexpr qint16 CmdRemovedByContact = 2225;
inline constexpr qint16 CmdObjectFlags = 2226;
inline constexpr qint16 CmdSmsInfo2230 = 2230;
inline constexpr qint16 CmdSmsInfo2231 = 2231;
inline constexpr qint16 CmdSmsInfo2301 = 2301;
inline constexpr qint16 CmdSmsInfo2302 = 2302;
inline constexpr qint16 CmdSMSReceived = 2304;
inline constexpr qint16 CmdFileRelayReply = 2401;

}  // namespace SessionCommands
