#pragma once
// Every command packet the server sends arrives here: the packet must be for the
// logged-on user, one "Rcv: " line is raised, and the command's handler runs.
// Each step of a handler runs under its own guard: a failing step is reported
// ("IMApp.Server_PacketReceived(<step>):<description>") and the next one runs,
// so one bad packet never stops the next. Reading never shares state with
// building, so handlers may send and the dispatch may run nested inside itself.
#include <QByteArray>
#include <QtGlobal>

#include <utility>

class IMApp;

class ServerDispatcher {
public:
    explicit ServerDispatcher(IMApp& app) : m_app(app) {}

    void Server_PacketReceived(const QByteArray& data);

    // Step numbers of the reports.
    enum Step {
        kStepHeader = 1,
        kStepUser = 2,
        kStepTrace = 3,
        kStepLoginDataRead = 11,
        kStepProfile = 12,
        kStepSettings = 13,
        kStepStatus = 14,
        kStepConnected = 15,
        kStepContactList = 16,
        kStepServerMessage = 21,
        kStepDuplicatedCleanUp = 31,
        kStepDuplicatedEvent = 32,
        kStepProfileResult = 41,
        kStepProfilePassword = 42,
        kStepProfileTrace = 43,
        kStepInternal = 51,
        kStepListRead = 61,
        kStepListItem = 62,
        kStepContactStatus = 63,
        kStepListCompleted = 64,
        kStepListReceived = 65,
        kStepRemovedByContact = 66,
        kStepRemovedFromHisList = 67,
        kStepFlags = 68,
        kStepMessageRead = 71,
        kStepMessageSender = 72,
        kStepMessageHandle = 73,
        kStepSms = 74,
        kStepMessageLog = 75,
        kStepMessageTyping = 76,
        kStepMessageEvent = 77,
        kStepSearchRead = 81,
        kStepSearchResult = 82,
        kStepSearchCompleted = 83,
        kStepAskAuthorization = 84,
        kStepUserInfoRead = 85,
        kStepUserInfoContact = 86,
        kStepUserInfoAddition = 87,
        kStepUserInfoDelivery = 88,
    };

    // Runs one step of a handler: a failure is reported with the step's number
    // and the handler goes on with its next step.
    template <typename F>
    static void guard(int number, F&& work) {
        try {
            work();
        } catch (...) {
            report(number);
        }
    }

private:
    void loginData(const QByteArray& params);
    void serverMessage(const QByteArray& params);
    void duplicatedLogin();
    void profileResult(const QByteArray& params);
    void internalCommand(qint16 cmd, const QByteArray& params);

    template <typename F>
    void step(int number, F&& work) {
        guard(number, std::forward<F>(work));
    }
    static void report(int number);

    IMApp& m_app;
};
