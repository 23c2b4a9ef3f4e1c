#include <Inventory/attrlog/Streams.h>
#include <Inventory/model/Card.h>
#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/CardToPlaneConnector.h>
#include <Inventory/model/Cardplane.h>
#include <Inventory/model/Chassis.h>
#include <Inventory/model/DaughterCard.h>
#include <Inventory/model/DaughterCardSeepromDir.h>
#include <Inventory/model/DaughterDomain.h>
#include <Inventory/model/EndpointPlaneConnector.h>
#include <Inventory/model/FanTraySlotDesc.h>
#include <Inventory/model/MainPowerDomain.h>
#include <Inventory/model/ModularSystem.h>
#include <Inventory/model/PairedPlaneConnector.h>
#include <Inventory/model/PlaneConnector.h>
#include <Inventory/model/PreMainPowerDomain.h>
#include <Inventory/model/StandbyDomain.h>

// How a Cardplane travels: one row per streamed attribute.

namespace Inventory {

namespace log = Zef::NboAttrLog;

log::StreamTable const& cardplaneStreamTable() {
   using A = Cardplane::Attr;
   static log::StreamTable const table =
       log::StreamTable::of<Cardplane>(nullptr, {
                                                    log::children(A::powerSmbus),
                                                    log::children(A::pairedConnector),
                                                    log::children(A::endpointConnector),
                                                });
   return table;
}

namespace {
[[maybe_unused]] log::StreamTable const& registered = cardplaneStreamTable();
}

}  // namespace Inventory
