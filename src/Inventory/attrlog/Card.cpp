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

// How a Card travels: one row per streamed attribute.

namespace Inventory {

namespace log = Zef::NboAttrLog;

log::StreamTable const& cardStreamTable() {
   using A = Card::Attr;
   static log::StreamTable const table =
       log::StreamTable::of<Card>(&fruBaseStreamTable(), {
                                                             log::reference(A::slotDesc),
                                                             log::valueMap(A::suboptimalSlots),
                                                             log::text(A::cardType),
                                                             log::children(A::connector),
                                                             log::text(A::fdlHash),
                                                             log::scalar(A::generationIdMarker),
                                                             log::children(A::daughterCard),
                                                             log::text(A::hwEpoch),
                                                         });
   return table;
}

namespace {
[[maybe_unused]] log::StreamTable const& registered = cardStreamTable();
}

}  // namespace Inventory
