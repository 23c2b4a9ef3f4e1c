#pragma once

// Test support: trees with every streamed attribute set, and session pairs
// that mirror them.

#include <string>

#include "Mirror.h"

namespace MirrorTest {

using Zef::NboAttrLog::Access;

inline Zef::String8 text(std::string const& s) { return Zef::String8(std::string_view(s)); }

// A text of n bytes that is not one repeated byte.
inline std::string longText(std::size_t n, char seed = 'a') {
   std::string s(n, ' ');
   for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
   return s;
}

// Every attribute of the component and FRU parts, with a component directory
// made for `global`.
inline void populateFru(Inventory::FruBase& f, std::string const& tag, Zef::Dir* global) {
   f.descriptionIs(text("description of " + tag));
   f.modelNameIs(text("model-" + tag));
   f.vendorTypeIs(text("vendor-" + tag));
   f.hardwareRevIs(text("hw-" + tag));
   f.firmwareRevIs(text("fw-" + tag));
   f.serialNumIs(text("serial-" + tag));
   f.mfgNameIs(text("mfg-" + tag));
   f.mfgDateIs(text("2024-01-" + tag));
   f.apiIs(text("api-" + tag));
   f.requirementIs(static_cast<Inventory::Requirement>(77));  // a number this end has no name for
   f.uNumIs(static_cast<std::uint16_t>(tag.size() + 3));
   f.kvnIs(text("kvn-" + tag));
   f.deviationIs(text("dev-a-" + tag), true);
   f.deviationIs(text("dev-b-" + tag), false);
   auto component = f.componentIs(Zef::Name("component"), global);
   component->entryIs(Zef::Name("vendor"), text("entry-" + tag));
   component->subdirIs(Zef::Name("sub"))->entryIs(Zef::Name("deep"), text("deep-" + tag));
   f.managingCellIdIs(static_cast<Cell::CellId>(40 + tag.size()));
   f.sliceIdIs(text("slice-" + tag));
   f.validIs(true);
   f.generationIdIs(Fru::GenerationId(9));
}

inline void populateSlot(Inventory::SlotDesc& s, std::string const& tag) {
   s.slotTypeIs(text("type-" + tag));
   s.labelIs(static_cast<std::uint32_t>(100 + s.id().value()));
   s.descriptionIs(text("slot " + tag));
   s.orientationIs(text(s.id().value() % 2 ? "vertical" : "horizontal"));
}

// An eight-slot system with every streamed attribute of every type set: card
// slots name fan trays that the chassis sends after them, paired connectors
// are each other's peer or their own, and one port role is long enough to
// travel in pieces.
inline Zef::Ptr<Inventory::ModularSystem> populatedSystem() {
   using namespace Inventory;
   auto s = modularSystemFactory(Zef::Name("sys"));
   s->generationIdMarkerIs(Fru::GenerationId(7));
   s->portRoleIs(text("Ethernet1"), text("uplink"));
   s->portRoleIs(text("Ethernet2"), text(longText(100000)));
   s->portRoleIs(text(""), text("empty key"));

   auto chassis = s->chassisIs(Zef::Name("chassis"));
   // The chassis's component is made for a directory in no tree.
   populateFru(*chassis, "chassis", Zef::create<Zef::Dir>(Zef::Name("site")).ptr());
   chassis->sidIs(text("sid-1"));
   chassis->hwApiIs(text("api-2"));
   chassis->minAddrIs(Dovik::EthAddr({0, 1, 2, 3, 4, 5}));
   chassis->maxAddrIs(Dovik::EthAddr({0, 1, 2, 3, 4, 0xff}));
   chassis->systemMacAddrIs(Dovik::EthAddr({2, 0, 0, 0, 0, 1}));
   chassis->errDisableOnXcvrOverheatIs(true);
   chassis->multiplePortNumberingsSupportedIs(true);
   chassis->hwEpochIs(text("epoch-c"));
   chassis->supportedPortNumberingIs(Zef::Name("linear"))->descriptionIs(text("one to n"));
   chassis->supportedPortNumberingIs(Zef::Name("grouped"))->descriptionIs(text("by module"));
   for (std::uint32_t id = 1; id <= 8; ++id) {
      auto slot = chassis->cardSlotIs(id);
      populateSlot(*slot, "card" + std::to_string(id));
      slot->logicalSlotIdIs(SlotId(id + 100));
      slot->ptpTimeSyncDelayOffsetIs(-static_cast<std::int64_t>(id) * 1000);
      slot->fanTraySlotIs(0, chassis->fanTraySlotIs(1 + id % 3));
      slot->fanTraySlotIs(1, chassis->fanTraySlotIs(1 + (id + 1) % 3));
   }
   for (std::uint32_t id = 1; id <= 3; ++id) {
      auto fan = chassis->fanTraySlotIs(id);
      populateSlot(*fan, "fan" + std::to_string(id));
      fan->fabricSlotLabelIs(text("fabric-" + std::to_string(id)));
   }
   for (std::uint32_t id = 1; id <= 2; ++id)
      populateSlot(*chassis->powerSupplySlotIs(id), "psu" + std::to_string(id));

   auto plane = chassis->cardplaneIs(Zef::Name("plane"));
   plane->powerSmbusIs(Zef::Name("pbus0"))->speedIs(100000);
   plane->powerSmbusIs(Zef::Name("pbus1"))->speedIs(400000);
   for (std::uint32_t slot = 1; slot <= 8; ++slot) {
      plane->pairedConnectorIs(PlaneConnectorId(slot, 1))->pinCountIs(static_cast<std::uint16_t>(slot * 10));
      auto ep = plane->endpointConnectorIs(PlaneConnectorId(slot, 2));
      ep->endpointIs(slot)->remoteIs(text("remote-" + std::to_string(slot)));
      ep->endpointIs(slot + 100);
   }
   for (std::uint32_t slot = 1; slot <= 6; slot += 2) {
      auto a = plane->pairedConnector(PlaneConnectorId(slot, 1));
      auto b = plane->pairedConnector(PlaneConnectorId(slot + 1, 1));
      a->peerIs(b);
      b->peerIs(a);
   }
   auto self = plane->pairedConnector(PlaneConnectorId(8, 1));
   self->peerIs(self);

   for (std::uint32_t id = 1; id <= 8; ++id) {
      auto card = s->cardIs(id);
      std::string const tag = "card" + std::to_string(id);
      populateFru(*card, tag, chassis->component().ptr());
      card->slotDescIs(chassis->cardSlot(id));
      card->suboptimalSlotsIs(text("s" + std::to_string(id)), id % 2 == 0);
      card->suboptimalSlotsIs(text("t" + std::to_string(id)), true);
      card->cardTypeIs(text(id == 1 ? "supervisor" : "linecard"));
      card->fdlHashIs(text("fdl-" + tag));
      card->generationIdMarkerIs(Fru::GenerationId(id * 3));
      card->hwEpochIs(text("epoch-" + tag));
      for (std::uint32_t n = 1; n <= 2; ++n) {
         auto connector = card->connectorIs(n);
         connector->numConnectionsIs(static_cast<std::uint8_t>(n + id));
         connector->endpointIs(id * 10 + n)->remoteIs(text("peer-" + tag));
      }
      auto daughter = card->daughterCardIs(Zef::Name("phy"));
      populateFru(*daughter, "phy" + tag, id == 1 ? nullptr : card->component().ptr());
      daughter->seepromIs(Zef::Name("eeprom"), Hardware::SmbusDeviceId(static_cast<std::uint8_t>(0x50 + id)));
      daughter->smbusIs(Zef::Name("bus0"))->speedIs(id * 1000);
      daughter->fdlHashIs(text("dfdl-" + tag));
   }
   // A component directory that points into the tree.
   chassis->component()->entityPtrIs(Zef::Name("first card"), s->card(1));
   return s;
}

// Clears the references that keep entities alive in a cycle: paired
// connectors' peers, and the directories components were made for (the
// chassis's component points at a card, whose component was made for it).
inline void clearCycles(Inventory::ModularSystem& s) {
   auto unmake = [](Inventory::FruBase& f) {
      if (auto const& c = f.component()) c->globalDirIs(nullptr);
   };
   for (auto it = s.cardIter(); it; it.advance()) {
      unmake(*it);
      for (auto d = it->daughterCardIter(); d; d.advance()) unmake(*d);
   }
   if (!s.chassis()) return;
   unmake(*s.chassis());
   if (!s.chassis()->cardplane()) return;
   for (auto it = s.chassis()->cardplane()->pairedConnectorIter(); it; it.advance()) it->peerIs(nullptr);
}
inline void clearCycles(Zef::Dir&) {}

// A power domain of type D with every directory attribute and its own child set.
template <class D>
Zef::Ptr<D> populatedDomain(char const* name) {
   auto d = Zef::create<D>(Zef::Name(name));
   d->entryIs(Zef::Name("state"), text("up"));
   d->entryIs(Zef::Name("long"), text(longText(70000, 'k')));
   auto sub = d->subdirIs(Zef::Name("rails"));
   sub->entryIs(Zef::Name("v12"), text("12.1"));
   sub->subdirIs(Zef::Name("deeper"))->entryIs(Zef::Name("x"), text("y"));
   d->entityPtrIs(Zef::Name("own rails"), sub);
   d->entityPtrIs(Zef::Name("none"), nullptr);
   d->mountImmediateIs(true);
   d->entryStateIs(Zef::Name("power"), text("on"));
   d->entryStateIs(Zef::Name("long state"), text(longText(60000, 's')));
   d->compatibilityEntryStateIs(Zef::Name("legacy"), text("v1"), text("v2"));
   d->compatibilityEntryStateIs(Zef::Name("empty"), text(""), text(""));
   d->entityRefIs(Zef::Name("rails ref"), Zef::EntityRef(sub, true, false));
   d->entityRefIs(Zef::Name("deferred"), Zef::EntityRef(sub->subdir(Zef::Name("deeper")), false, true));
   d->entityRefIs(Zef::Name("nothing"), Zef::EntityRef(nullptr, true, true));
   // These three stay with the directory.
   d->compatibilityEntryIs(Zef::Name("kept"), text("here"), text("only"));
   d->mountFlagsIs(0x15);
   d->globalDirIs(Zef::create<Zef::Dir>(Zef::Name("global")));
   if constexpr (std::is_same_v<D, Inventory::StandbyDomain>) {
      d->gpioIs(Zef::Name("gpio7"), Hardware::SmbusDeviceId(0x21));
   }
   if constexpr (std::is_same_v<D, Inventory::DaughterDomain>) {
      auto dir = d->daughterCardSeepromDirIs(Zef::Name("seeproms"));
      dir->seepromIs(Zef::Name("slot1"), Hardware::SmbusDeviceId(0x50));
      dir->seepromIs(Zef::Name("slot2"), Hardware::SmbusDeviceId(0x51));
   }
   return d;
}

// An owner and a copy of one tree, joined by bytes.
template <class Root>
struct Pair {
   Session owner{Session::Side::owner};
   Session copy{Session::Side::copy};
   Zef::Ptr<Root> root;
   explicit Pair(Zef::Ptr<Root> r, Access access = Access::readOnly) : root(std::move(r)) {
      owner.publish(root, access);
      copy.mount();
   }
   ~Pair() {
      owner.close();
      copy.close();
      clearCycles(*root);
      if (auto c = mirrored()) clearCycles(*c);
   }
   Zef::Ptr<Root> mirrored() const { return Zef::dynamicPtrCast<Root>(copy.root()); }
   int sync(std::size_t chunk = 1 << 20, int maxSteps = 100000) {
      return exchange(owner, copy, chunk, maxSteps);
   }
};

}  // namespace MirrorTest
