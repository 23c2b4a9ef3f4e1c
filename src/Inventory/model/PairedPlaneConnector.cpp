/*
 * Both setters route through Zef::set with their Attr entry, which names the field and the reactor
 * callback.
 */
#include <Inventory/model/PairedPlaneConnector.h>

namespace Inventory {

PairedPlaneConnector::~PairedPlaneConnector() = default;

void PairedPlaneConnector::peerIs(Zef::Ptr<PlaneConnector> const& p) { Zef::set(*this, Attr::peer, p); }
void PairedPlaneConnector::pinCountIs(std::uint16_t v) { Zef::set(*this, Attr::pinCount, v); }

}  // namespace Inventory
