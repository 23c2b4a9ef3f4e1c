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

// How a Chassis travels: one row per streamed attribute.

namespace Inventory {

namespace log = Zef::NboAttrLog;

log::StreamTable const& chassisStreamTable() {
   using A = Chassis::Attr;
   static log::StreamTable const table = log::StreamTable::of<Chassis>(
       &fruBaseStreamTable(), {
                                  log::text(A::sid),
                                  log::text(A::hwApi),
                                  log::scalar(A::minAddr),
                                  log::scalar(A::maxAddr),
                                  log::scalar(A::systemMacAddr),
                                  log::children(A::cardSlot),
                                  log::children(A::powerSupplySlot),
                                  log::children(A::fanTraySlot),
                                  log::singleChild(A::cardplane),
                                  log::scalar(A::errDisableOnXcvrOverheat),
                                  log::scalar(A::multiplePortNumberingsSupported),
                                  log::wrappedChildren(A::supportedPortNumbering),
                                  log::text(A::hwEpoch),
                              });
   return table;
}

namespace {
[[maybe_unused]] log::StreamTable const& registered = chassisStreamTable();
}

}  // namespace Inventory
