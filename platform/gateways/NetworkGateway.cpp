#include "NetworkGateway.h"

namespace gateways {

NetworkGateway::NetworkGateway(const QString& component, const QString& defaultDomain)
    : XmppGateway({component, defaultDomain}), m_defaultDomain(defaultDomain) {}
NetworkGateway::~NetworkGateway() = default;
QString NetworkGateway::offerFile(const QString&, const QString&, qint32) { return {}; }
void NetworkGateway::publishDetails(const ContactDetails&) {}

}  // namespace gateways
