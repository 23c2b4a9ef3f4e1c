/*
 * Manages the three groups of children a cardplane owns: power buses by name, and paired and
 * endpoint connectors by id. The groups follow one pattern, in which a method passes the
 * cardplane, the group's Attr entry and a key to a Zef helper. The Attr entry decides which map is
 * touched and which reactor callback belongs to it, so a wrong entry of the same key type could
 * act on the other connector map.
 */
#include <Inventory/model/Cardplane.h>

namespace Inventory {

Cardplane::~Cardplane() {
   // Stays in scope until the three removals are done, since locals are destroyed at the end of
   // the body. The maps are members and die later still, so each removal works on a live map.
   Zef::Releasing releasing;
   powerSmbusDelAll();
   pairedConnectorDelAll();
   endpointConnectorDelAll();
}

Zef::Ptr<Smbus::Bus> Cardplane::powerSmbus(Zef::Name const& name) {
   return Zef::lookup(*this, Attr::powerSmbus, name);
}
Zef::Ptr<Smbus::Bus const> Cardplane::powerSmbus(Zef::Name const& name) const {
   return Zef::lookup(*this, Attr::powerSmbus, name);
}
Zef::Ptr<Smbus::Bus> Cardplane::newPowerSmbus(Zef::Name name) {
   return Zef::make(*this, Attr::powerSmbus, name);
}
// Suits callers that need the bus whether or not it exists yet: the ValidPtr result spares them
// the null test that the plain Ptr from powerSmbus calls for.
Zef::ValidPtr<Smbus::Bus> Cardplane::powerSmbusIs(Zef::Name name) {
   return Zef::findOrCreate(*this, Attr::powerSmbus, name);
}
Zef::Ptr<Smbus::Bus> Cardplane::powerSmbusDel(Zef::Name name) {
   return Zef::remove(*this, Attr::powerSmbus, name);
}
// The iterator is taken by non-const reference, so the removal works on the caller's own iterator
// and not on a copy.
Zef::Ptr<Smbus::Bus> Cardplane::powerSmbusDel(PowerSmbusMap::Iterator& it) {
   return Zef::remove(*this, Attr::powerSmbus, it);
}
void Cardplane::powerSmbusDelAll() { Zef::removeAll(*this, Attr::powerSmbus); }
void Cardplane::powerSmbusNotify(Zef::Name name) { Zef::notifyMember(*this, Attr::powerSmbus, name); }

Zef::Ptr<PairedPlaneConnector> Cardplane::pairedConnector(PlaneConnectorId const& id) {
   return Zef::lookup(*this, Attr::pairedConnector, id);
}
Zef::Ptr<PairedPlaneConnector const> Cardplane::pairedConnector(PlaneConnectorId const& id) const {
   return Zef::lookup(*this, Attr::pairedConnector, id);
}
Zef::Ptr<PairedPlaneConnector> Cardplane::newPairedConnector(PlaneConnectorId const& id) {
   return Zef::make(*this, Attr::pairedConnector, id);
}
Zef::ValidPtr<PairedPlaneConnector> Cardplane::pairedConnectorIs(PlaneConnectorId const& id) {
   return Zef::findOrCreate(*this, Attr::pairedConnector, id);
}
Zef::Ptr<PairedPlaneConnector> Cardplane::pairedConnectorDel(PlaneConnectorId const& id) {
   return Zef::remove(*this, Attr::pairedConnector, id);
}
Zef::Ptr<PairedPlaneConnector> Cardplane::pairedConnectorDel(PairedConnectorMap::Iterator& it) {
   return Zef::remove(*this, Attr::pairedConnector, it);
}
void Cardplane::pairedConnectorDelAll() { Zef::removeAll(*this, Attr::pairedConnector); }
void Cardplane::pairedConnectorNotify(PlaneConnectorId const& id) {
   Zef::notifyMember(*this, Attr::pairedConnector, id);
}

// Searches the endpoint map alone. An id present only among the paired connectors is not found
// here, and pairedConnectorDel leaves an endpoint connector with the same id in place.
Zef::Ptr<EndpointPlaneConnector> Cardplane::endpointConnector(PlaneConnectorId const& id) {
   return Zef::lookup(*this, Attr::endpointConnector, id);
}
Zef::Ptr<EndpointPlaneConnector const> Cardplane::endpointConnector(PlaneConnectorId const& id) const {
   return Zef::lookup(*this, Attr::endpointConnector, id);
}
Zef::Ptr<EndpointPlaneConnector> Cardplane::newEndpointConnector(PlaneConnectorId const& id) {
   return Zef::make(*this, Attr::endpointConnector, id);
}
Zef::ValidPtr<EndpointPlaneConnector> Cardplane::endpointConnectorIs(PlaneConnectorId const& id) {
   return Zef::findOrCreate(*this, Attr::endpointConnector, id);
}
Zef::Ptr<EndpointPlaneConnector> Cardplane::endpointConnectorDel(PlaneConnectorId const& id) {
   return Zef::remove(*this, Attr::endpointConnector, id);
}
Zef::Ptr<EndpointPlaneConnector> Cardplane::endpointConnectorDel(EndpointConnectorMap::Iterator& it) {
   return Zef::remove(*this, Attr::endpointConnector, it);
}
void Cardplane::endpointConnectorDelAll() { Zef::removeAll(*this, Attr::endpointConnector); }
void Cardplane::endpointConnectorNotify(PlaneConnectorId const& id) {
   Zef::notifyMember(*this, Attr::endpointConnector, id);
}

}  // namespace Inventory
