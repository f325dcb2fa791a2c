/*
 * Takes each raw server packet, parses its header, checks it against the logged-on user, logs it
 * and hands its parameters to a handler picked by command number. Commands without their own case
 * go to the app's internal-command registry. The local handlers split their work into numbered
 * steps run through step(), so one failing step is reported under its number and the remaining
 * steps still run. The login handler builds new profile and settings stores before the status,
 * connected event and contact-list request, in that order.
 */
#include "ServerDispatcher.h"

#include "platform/Error.h"
#include "sdk/model/Globals.h"
#include "sdk/model/IMSettings.h"
#include "sdk/model/IMUserProfile.h"
#include "sdk/codec/CommandNumbers.h"
#include "sdk/codec/CommandPacket.h"
#include "sdk/session/ContactListHandler.h"
#include "sdk/session/ContactSearch.h"
#include "sdk/session/IMApp.h"
#include "sdk/codec/LoginData.h"
#include "sdk/session/MessageRouter.h"
#include "sdk/codec/ProfileParams.h"
#include "sdk/codec/ServerMessageParams.h"
#include "sdk/session/SessionFileTransfers.h"

#include <optional>

namespace {

constexpr char kUnknownUser[] = "Command for Unknown User";

}  // namespace

void ServerDispatcher::report(int number) {
    // Called only from catch blocks, where current_exception() yields the exception being handled;
    // the step number also goes to ReportError as the error's number.
    const platform::Error e = platform::toError(std::current_exception(), QString::fromLatin1(Globals::kLibraryName));
    Globals::ReportError(QStringLiteral("IMApp.Server_PacketReceived(") + QString::number(number) +
                             QStringLiteral("):") + e.description(),
                         number);
}

void ServerDispatcher::Server_PacketReceived(const QByteArray& data) {
    // Default-constructed outside the try so the parsed packet stays in scope for the rest of the
    // method.
    CommandPacket packet;
    try {
        packet = CommandPacket::parse(data);
    } catch (...) {
        // Without a whole header there is nothing to dispatch.
        report(kStepHeader);
        // A header failure is reported as step 1 and the packet is dropped; no handler runs.
        return;
    }
    // If RaiseError throws for a packet of another user, that is reported as step 2 and the packet
    // is dropped. If it returns, dispatch goes on.
    try {
        if (packet.userId != m_app.UserId()) m_app.RaiseError(QString::fromLatin1(kUnknownUser));
    } catch (...) {
        report(kStepUser);
        return;
    }
    step(kStepTrace, [&] {
        // The logged size is one less than the whole packet: a 10-byte packet logs 9.
        m_app.RaiseDebugMsg(QStringLiteral("Rcv: ") + QString::number(packet.command) + QStringLiteral(" - ") +
                            QString::number(data.size() - 1));
    });

    switch (packet.command) {
    case SessionCommands::CmdLoginData:
        loginData(packet.params);
        break;
    case SessionCommands::CmdServerMessage:
        serverMessage(packet.params);
        break;
    case SessionCommands::CmdDuplicatedLogin:
        duplicatedLogin();
        break;
    case SessionCommands::CmdProfileSaved:
        profileResult(packet.params);
        break;
    case SessionCommands::CmdContactListItems:
        m_app.ContactList().Items(packet.params);
        break;
    case SessionCommands::CmdContactStatus:
        m_app.ContactList().Status(packet.params);
        break;
    case SessionCommands::CmdContactListCompleted:
        m_app.ContactList().Completed();
        break;
    case SessionCommands::CmdRemovedByContact:
        m_app.ContactList().RemovedByContact(packet.params);
        break;
    case SessionCommands::CmdObjectFlags:
        m_app.ContactList().Flags(packet.params);
        break;
    case SessionCommands::CmdMsgReceived:
    case SessionCommands::CmdStoredMsgReceived:
        // Both message commands get the whole packet, not just its parameters; the flag is true
        // only for the stored-message command.
        m_app.Messages().Received(data, packet.command == SessionCommands::CmdStoredMsgReceived);
        break;
    case SessionCommands::CmdSmsInfo2230:
    case SessionCommands::CmdSmsInfo2231:
    case SessionCommands::CmdSmsInfo2301:
    case SessionCommands::CmdSmsInfo2302:
    case SessionCommands::CmdSMSReceived:
        step(kStepSms, [&] { m_app.SMSPacketReceived(packet.command, packet.params); });
        break;
    case SessionCommands::CmdSearchResults:
        m_app.Search().Results(packet.params);
        break;
    case SessionCommands::CmdAskAuthorization:
        m_app.Search().AskAuthorization(packet.params);
        break;
    case SessionCommands::CmdUserInfo:
        m_app.Search().UserInfo(packet.params);
        break;
    case SessionCommands::CmdFileRelayReply:
        m_app.FileTransfers().RelayReply(packet.params);
        break;
    default:
        // Every command number without a case above ends here, including unknown ones.
        internalCommand(packet.command, packet.params);
        break;
    }
}

void ServerDispatcher::loginData(const QByteArray& params) {
    LoginData data;
    // readInto hands back its failure instead of throwing, so the fields read before the failure
    // still fill the profile and settings below.
    const std::exception_ptr failure = LoginData::readInto(params, data);
    // Empty when the app is not owned by a shared_ptr; the profile and settings then get an empty
    // parent.
    const std::shared_ptr<IMApp> self = m_app.weak_from_this().lock();

    step(kStepProfile, [&] {
        auto profile = std::make_shared<IMUserProfile>();
        // The store is set before the fields, so a setter that throws still leaves the partly
        // filled profile in the app.
        m_app.setProfileStore(profile);
        profile->setParentApp(self);
        profile->InitPassword(m_app.LoginPassword());
        profile->setID(data.userId);
        profile->setUsername(data.username);
        profile->setFirstName(data.firstName);
        profile->setLastName(data.lastName);
        profile->setEmail(data.email);
    });
    step(kStepSettings, [&] {
        auto settings = std::make_shared<IMSettings>();
        m_app.setSettingsStore(settings);
        settings->setParentApp(self);
        for (const SettingEntry& entry : data.settings) {
            // Names are stored upper-cased, so "volume" and "Volume" load under the same name
            // "VOLUME".
            const QString name = entry.name.toUpper();
            settings->LoadSetting(name, entry.value);
            m_app.RaiseDebugMsg(QStringLiteral("Setting: ") + name + QStringLiteral(" - ") +
                                QString::number(entry.value.size()));
        }
    });
    // Whatever was read before a field went missing is in place; the logon goes on.
    if (failure) step(kStepLoginDataRead, [&] { std::rethrow_exception(failure); });
    // Status, connected event and contact-list request each run in their own guard, so a failed
    // status change still raises Connected and asks for the list.
    step(kStepStatus, [&] { m_app.pSetStatus(m_app.RequestedStatus()); });
    step(kStepConnected, [&] { m_app.RaiseConnected(); });
    step(kStepContactList, [&] { m_app.RequestContactList(); });
}

void ServerDispatcher::serverMessage(const QByteArray& params) {
    step(kStepServerMessage, [&] {
        const ServerMessageParams m = ServerMessageParams::parse(params);
        switch (m.kind) {
        case ServerMessageParams::kPlain:
            emit m_app.ServerMessage(m.title, m.message);
            break;
        case ServerMessageParams::kWithButtons:
            // Exactly three button text and URL pairs are passed, indices 0 to 2.
            emit m_app.ServerMessageAdvanced(m.title, m.message, m.buttonText[0], m.buttonUrl[0], m.buttonText[1],
                                             m.buttonUrl[1], m.buttonText[2], m.buttonUrl[2]);
            break;
        case ServerMessageParams::kAddress:
            emit m_app.ServerURL(m.url);
            break;
        default:
            break;
        }
    });
}

void ServerDispatcher::duplicatedLogin() {
    step(kStepDuplicatedCleanUp, [&] { m_app.CleanAfterDisconnect(); });
    step(kStepDuplicatedEvent, [&] { emit m_app.ConnectionLost(IMErrorCode_DuplicatedLogin); });
}

void ServerDispatcher::profileResult(const QByteArray& params) {
    std::optional<qint16> result;
    // If parsing throws, result stays empty; the failure is reported as step 41 and nothing more
    // runs.
    step(kStepProfileResult, [&] { result = ProfileParams::parseResult(params); });
    if (!result) return;
    // Only result 0 resets the password, from the profile's own current Password(). Any other
    // value only reaches the trace below.
    if (*result == 0) {
        step(kStepProfilePassword, [&] {
            const std::shared_ptr<IMUserProfile> profile = m_app.ProfileStore();
            // A missing profile store throws, so the failure is reported as step 42 and the trace
            // still runs.
            if (!profile) throw Globals::RuntimeError(Globals::kObjectNotSet);
            profile->InitPassword(profile->Password());
        });
    }
    step(kStepProfileTrace, [&] { m_app.RaiseDebugMsg(QStringLiteral("Profile result:") + QString::number(*result)); });
}

void ServerDispatcher::internalCommand(qint16 cmd, const QByteArray& params) {
    step(kStepInternal, [&] {
        // Commands the registry does not list as internal are dropped without a report.
        if (m_app.InternalCommandRegistry().IsInternal(cmd)) emit m_app.InternalCommandReceived(cmd, params);
    });
}
