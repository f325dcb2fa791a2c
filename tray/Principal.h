#pragma once
// Start-up of the tray program and its program-wide values: one running copy, the
// settings read at start, and the account bootstrap that logs the user on with the
// stored account or makes up, registers and (after its first logon) stores a new one.
#include "Loger.h"
#include "RegistryAccess.h"
#include "SDKInter.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace Principal {

// The program's settings, below the local-machine root of the registry store.
inline constexpr char kSettingsKey[] = "SOFTWARE\\Orvanto\\v1";
// Generated names: this word and then random letters and digits.
inline constexpr char kNamePrefix[] = "Sabrel";
// The account data of a registration holds at most 20 characters of the user name:
// a longer generated name would register a cut name and never log on with its own.
inline constexpr int kUserNameLength = 14;
inline constexpr int kPasswordLength = 4;

// ---- Program-wide values (they live as long as the program; Shutdown resets them) ----
inline std::unique_ptr<SDKInter> Presence;
inline std::unique_ptr<RegistryAccess> Reg;
inline std::unique_ptr<Loger> Log;
inline QString UserName;
inline QString Password;
// True while UserName and Password hold an account registered in this run that could not
// be stored: the later attempts of the run log on with it instead of registering anew.
inline bool AccountInMemory = false;
inline QString BuildText;
inline qint32 AwaySeconds = 0;  // idle countdown; 0 or less: off
inline bool IsAway = false;     // set away by the countdown
inline QString WebHost;
inline float NetworkNumber = 0;
inline qint32 LangBase = 0;  // added to every language-text number

// The build label of this program, the project's version: the installation's label when
// the settings hold no "Build".
QString InstalledBuild();

// The program's entry: False, with nothing created or written, when another copy
// runs; otherwise reads the settings and starts the first connection attempt.
bool Main();
// The account bootstrap: bRegister True forces a new account; False uses the stored
// one when there is one, else the one kept in memory for the run.
void Start(bool bRegister);
// Reads "User" into UserName; True when it is not empty.
bool ExisteRegistro();
// "Sabrel" and Length letters and digits drawn from the system's cryptographic source.
QString PasswordGenerator(int Length);
// The idle countdown of a "TimeAway" text: minutes rounded (halves to even) times 60
// in 16-bit arithmetic; nothing for an empty or unusable value (over 546 minutes).
std::optional<qint32> AwaySecondsOf(const QString& timeAway);

// Forwarders of the tray form to the presence object.
void Disconnect();
qint16 getEstado();
bool IsConnected();
void CambioE();

// Ends the presence (disconnecting), drops the program-wide objects, resets the
// values and lets the one-copy lock go.
void Shutdown();

}  // namespace Principal
