#pragma once
// Voice and video chats run in pages of the private network's web server; the
// library only invents the names under which the two sides meet and builds the
// page address. The inviter's address carries mid = its own participant name and
// hid = the peer's; the peer builds its address from the received names with the
// two exchanged, so both land in the same room.
#include <QString>

class IMApp;

namespace AudioVideoStuff {

inline constexpr char kVoicePage[] = "/vc/ac.html";
inline constexpr char kVideoPage[] = "/vc/vc.html";
inline constexpr int kRandomRange = 100000;

// Every character other than 0-9, A-Z and a-z becomes "_"; a leading digit gets
// "_" in front, else the first character is upper-cased. "" stays "".
QString Sanitize(const QString& text);

// New participant names M (own) and H (the contact's) and room R. Failures go to
// the reporter; the outputs keep what was filled so far.
void NuevoVoiceChat(const QString& ownName, const QString& contactName, QString& M, QString& H, QString& R);

// The page addresses: <web server>/vc/ac.html (video: /vc/vc.html)?mid=..&hid=..&r=..&SN=<application id>&lang=1.
// The own and the contact's names do not enter the address. The voice builder
// reports its failures and then gives "".
QString GenerarVoiceChatUrl(IMApp& app, const QString& M, const QString& H, const QString& ownName,
                            const QString& contactName, const QString& R);
QString GenerarVideoChatUrl(IMApp& app, const QString& M, const QString& H, const QString& ownName,
                            const QString& contactName, const QString& R);

}  // namespace AudioVideoStuff
