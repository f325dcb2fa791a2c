/*
 * Reports the connection state and turns the class's dial-up and global-online controls into
 * failures. Refresh finds the first usable interface, then takes connectedness from the test
 * override, else from the system's reachability, else from that interface, and derives the modem,
 * LAN and proxy flags from the result. The override is one function-local static shared by every
 * instance. Each unsupported control throws through ProcessError.
 */
#include "WinInet.h"

#include "platform/Error.h"
#include "sdk/codec/FieldText.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkProxy>

namespace {

constexpr qint32 kFirstInternetError = 12001;

// One value for the whole process; empty means Refresh asks the system.
std::optional<bool>& connectedOverride() {
    static std::optional<bool> value;
    return value;
}

// The system's own view, when a backend can give one; loaded once.
QNetworkInformation::Reachability systemReachability() {
    // Loading waits for an application object; until one exists, tried stays false so a later call
    // tries again, and without a backend instance the answer is Unknown.
    static bool tried = false;
    if (!tried && QCoreApplication::instance()) {
        tried = true;
        QNetworkInformation::loadDefaultBackend();
    }
    const QNetworkInformation* info = QNetworkInformation::instance();
    return info ? info->reachability() : QNetworkInformation::Reachability::Unknown;
}

bool isUsable(const QNetworkInterface& i) {
    const auto flags = i.flags();
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
           !flags.testFlag(QNetworkInterface::IsLoopBack);
}

}  // namespace

void WinInet::SetConnectedOverride(std::optional<bool> connected) { connectedOverride() = connected; }

QString WinInet::GetWinApiDesc(qint32 lErrNumber) {
    switch (lErrNumber) {
    case 0: return QStringLiteral("The operation completed successfully.");
    case kNotSupported: return QStringLiteral("The request is not supported.");
    default: return {};
    }
}

void WinInet::ProcessError(const char* member, qint32 systemError) {
    // This system has no message module of the Internet functions, so their
    // errors carry the number alone.
    const QString description =
        systemError < kFirstInternetError
            ? QString(QStringLiteral("Win32API Error: ") + QString::number(systemError) + QLatin1Char(' ') +
                      GetWinApiDesc(systemError))
            : QString(QStringLiteral("WinInet API Error: ") + QString::number(systemError) + QLatin1Char(' '));
    // For system error 50 the unsigned sum is 0x80040000 + 1050, which reads as the qint32
    // -2147220454; the unsigned arithmetic keeps the wrap defined.
    throw platform::Error(qint32(quint32(systemError) + quint32(kErrorBase)), description,
                          QStringLiteral("CWinInetConnection.") + QLatin1String(member));
}

bool WinInet::SetGlobalOnline() { ProcessError("SetGlobalOnline", kNotSupported); }
bool WinInet::SetGlobalOffline() { ProcessError("SetGlobalOffline", kNotSupported); }
bool WinInet::GoOnline(const QString&, qintptr) { ProcessError("GoOnline", kNotSupported); }
bool WinInet::HangUp() { return false; }
bool WinInet::Dial(qintptr, const QString&, qint32, bool) { ProcessError("Dial", kNotSupported); }
void WinInet::AutodialHangup() {}
bool WinInet::Autodial(qintptr, qint32, bool) { ProcessError("Autodial", kNotSupported); }

void WinInet::Refresh() {
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    const QNetworkInterface* usable = nullptr;
    m_configured = false;
    for (const QNetworkInterface& i : interfaces) {
        // Any non-loopback interface counts as configured, up or not; the first one that is also
        // up and running is the one used below.
        if (i.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
        m_configured = true;
        if (!usable && isUsable(i)) usable = &i;
    }

    if (connectedOverride()) {
        m_connected = *connectedOverride();
    } else {
        switch (systemReachability()) {
        case QNetworkInformation::Reachability::Disconnected:
            m_connected = false;
            break;
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Online:
            m_connected = true;
            break;
        // Unknown falls back to the interfaces: the state is connected only if a usable interface
        // was found.
        case QNetworkInformation::Reachability::Unknown:
            m_connected = usable != nullptr;
            break;
        }
    }
    // Reachability can report connected with no usable interface, and then modem and LAN both stay
    // false; a PPP interface means modem, and any other usable interface means LAN.
    m_useModem = m_connected && usable && usable->type() == QNetworkInterface::Ppp;
    m_useLAN = m_connected && usable && !m_useModem;
    m_useProxy = QNetworkProxy::applicationProxy().type() != QNetworkProxy::NoProxy;
    // This system has no dial-up services or global offline mode, so both flags are always false.
    m_rasInstalled = false;
    m_offline = false;
    // As the system's name buffer holds it: its bytes and a zero byte.
    m_connectionName = usable ? FieldText::left(usable->humanReadableName(), kNameBytes, kNameBytes - 1) : QString();
}
