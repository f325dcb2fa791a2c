#pragma once
// Where a gateway component signs on: read from the registry store under
// HKEY_CURRENT_USER\Software\Gateways\<component> ("Host", "Port", "CAFile",
// and for the simulated networks "Domain" and the test switch "LoginFault").
// Nothing stored means the account's own domain on the standard port.
#include <QString>

namespace gateways {

struct ServerSettings {
    QString host;    // empty: the account's domain
    quint16 port = 0;  // 0: the standard client port
    QString caFile{};  // an extra trusted certificate authority (PEM); empty: the system's only
    QString domain{};  // the domain of a simulated network's accounts; empty: the network's default
    QString loginFault{};  // a sign-on error to report after signing on (tests); empty: none

    static ServerSettings load(const QString& component);
    // Stores the settings; empty fields remove their value (set-up and tests).
    static void store(const QString& component, const ServerSettings& settings);
};

}  // namespace gateways
