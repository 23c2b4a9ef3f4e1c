/*
 * Maintains a connector's connection count and its endpoints through Zef helpers that take the
 * matching Attr entry. The destructor empties the endpoint map through the same bulk removal that
 * callers use.
 */
#include <Inventory/model/CardToPlaneConnector.h>

namespace Inventory {

CardToPlaneConnector::~CardToPlaneConnector() {
   // Declared first, this object outlives the removal below it. The removal belongs in the body
   // because endpoint_ is destroyed only after the body ends.
   Zef::Releasing releasing;
   endpointDelAll();
}

// The count is eight bits wide, so an argument of 300 arrives as 44.
void CardToPlaneConnector::numConnectionsIs(std::uint8_t v) { Zef::set(*this, Attr::numConnections, v); }

Zef::Ptr<Fru::ConnectionEndpoint> CardToPlaneConnector::endpoint(std::uint32_t id) {
   return Zef::lookup(*this, Attr::endpoint, id);
}
Zef::Ptr<Fru::ConnectionEndpoint const> CardToPlaneConnector::endpoint(std::uint32_t id) const {
   return Zef::lookup(*this, Attr::endpoint, id);
}
Zef::Ptr<Fru::ConnectionEndpoint> CardToPlaneConnector::newEndpoint(std::uint32_t id) {
   return Zef::make(*this, Attr::endpoint, id);
}
Zef::ValidPtr<Fru::ConnectionEndpoint> CardToPlaneConnector::endpointIs(std::uint32_t id) {
   return Zef::findOrCreate(*this, Attr::endpoint, id);
}
Zef::Ptr<Fru::ConnectionEndpoint> CardToPlaneConnector::endpointDel(std::uint32_t id) {
   return Zef::remove(*this, Attr::endpoint, id);
}
Zef::Ptr<Fru::ConnectionEndpoint> CardToPlaneConnector::endpointDel(EndpointMap::Iterator& it) {
   return Zef::remove(*this, Attr::endpoint, it);
}
void CardToPlaneConnector::endpointDelAll() { Zef::removeAll(*this, Attr::endpoint); }
void CardToPlaneConnector::endpointNotify(std::uint32_t id) { Zef::notifyMember(*this, Attr::endpoint, id); }

}  // namespace Inventory
