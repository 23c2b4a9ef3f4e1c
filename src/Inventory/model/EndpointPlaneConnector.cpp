#include <Inventory/model/EndpointPlaneConnector.h>

namespace Inventory {

EndpointPlaneConnector::~EndpointPlaneConnector() {
   Zef::Releasing releasing;
   endpointDelAll();
}

Zef::Ptr<Fru::ConnectionEndpoint> EndpointPlaneConnector::endpoint(std::uint32_t id) {
   return Zef::lookup(*this, Attr::endpoint, id);
}
Zef::Ptr<Fru::ConnectionEndpoint const> EndpointPlaneConnector::endpoint(std::uint32_t id) const {
   return Zef::lookup(*this, Attr::endpoint, id);
}
Zef::Ptr<Fru::ConnectionEndpoint> EndpointPlaneConnector::newEndpoint(std::uint32_t id) {
   return Zef::make(*this, Attr::endpoint, id);
}
Zef::ValidPtr<Fru::ConnectionEndpoint> EndpointPlaneConnector::endpointIs(std::uint32_t id) {
   return Zef::findOrCreate(*this, Attr::endpoint, id);
}
Zef::Ptr<Fru::ConnectionEndpoint> EndpointPlaneConnector::endpointDel(std::uint32_t id) {
   return Zef::remove(*this, Attr::endpoint, id);
}
Zef::Ptr<Fru::ConnectionEndpoint> EndpointPlaneConnector::endpointDel(EndpointMap::Iterator& it) {
   return Zef::remove(*this, Attr::endpoint, it);
}
void EndpointPlaneConnector::endpointDelAll() { Zef::removeAll(*this, Attr::endpoint); }
void EndpointPlaneConnector::endpointNotify(std::uint32_t id) {
   Zef::notifyMember(*this, Attr::endpoint, id);
}

}  // namespace Inventory
