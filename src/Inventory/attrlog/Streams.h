#pragma once

// How the model's values and entities travel on the attribute log.

#include <Inventory/model/CardConnectorNum.h>
#include <Inventory/model/PlaneConnectorId.h>
#include <Siblings/Streams.h>
#include <Zef/attrlog/Codec.h>
#include <Zef/attrlog/Table.h>

namespace Zef::NboAttrLog {

// Keys from a peer are range-checked before anything is made from them.
template <>
struct Codec<Inventory::CardConnectorNum> {
   static void write(Writer& w, Inventory::CardConnectorNum v) { w.u32(v.value()); }
   static Inventory::CardConnectorNum read(Reader& r) { return Inventory::CardConnectorNum(r.u32()); }
};
template <>
struct Codec<Inventory::PlaneConnectorId> {
   static void write(Writer& w, Inventory::PlaneConnectorId const& v) {
      w.u32(v.slotId().value());
      w.u32(v.connectorNum().value());
   }
   static Inventory::PlaneConnectorId read(Reader& r) {
      Inventory::SlotId const slot(r.u32());
      Inventory::CardConnectorNum const connector(r.u32());
      return Inventory::PlaneConnectorId(slot, connector);
   }
};

}  // namespace Zef::NboAttrLog

namespace Inventory {

// The stream table of each entity type; each is registered when the library loads.
Zef::NboAttrLog::StreamTable const& modularSystemStreamTable();
Zef::NboAttrLog::StreamTable const& cardStreamTable();
Zef::NboAttrLog::StreamTable const& daughterCardStreamTable();
Zef::NboAttrLog::StreamTable const& cardToPlaneConnectorStreamTable();
Zef::NboAttrLog::StreamTable const& chassisStreamTable();
Zef::NboAttrLog::StreamTable const& cardSlotDescStreamTable();
Zef::NboAttrLog::StreamTable const& fanTraySlotDescStreamTable();
Zef::NboAttrLog::StreamTable const& cardplaneStreamTable();
Zef::NboAttrLog::StreamTable const& planeConnectorStreamTable();
Zef::NboAttrLog::StreamTable const& endpointPlaneConnectorStreamTable();
Zef::NboAttrLog::StreamTable const& pairedPlaneConnectorStreamTable();
Zef::NboAttrLog::StreamTable const& standbyDomainStreamTable();
Zef::NboAttrLog::StreamTable const& daughterDomainStreamTable();
Zef::NboAttrLog::StreamTable const& preMainPowerDomainStreamTable();
Zef::NboAttrLog::StreamTable const& mainPowerDomainStreamTable();
Zef::NboAttrLog::StreamTable const& daughterCardSeepromDirStreamTable();

}  // namespace Inventory
