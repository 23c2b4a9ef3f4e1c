#pragma once

// Fuzzing support: the small tree the owners share, the greetings that let a
// fuzzed peer start past the handshake, and the release of whatever a run
// built, references included.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Inventory/attrlog/Populated.h"

namespace Fuzz {

using MirrorTest::text;
using Zef::NboAttrLog::Access;
using Zef::NboAttrLog::Session;

// A system with every streamed attribute of every type in it set, built the
// same way on every call (so the ids its owner gives are the same each time),
// and small, so that a run stays quick.
inline Zef::Ptr<Inventory::ModularSystem> smallSystem() {
   using namespace Inventory;
   auto s = modularSystemFactory(Zef::Name("sys"));
   s->generationIdMarkerIs(Fru::GenerationId(7));
   s->portRoleIs(text("Ethernet1"), text("uplink"));
   s->portRoleIs(text(""), text("empty key"));
   auto chassis = s->chassisIs(Zef::Name("chassis"));
   MirrorTest::populateFru(*chassis, "chassis", nullptr);
   chassis->sidIs(text("sid-1"));
   chassis->hwApiIs(text("api-2"));
   chassis->minAddrIs(Dovik::EthAddr({0, 1, 2, 3, 4, 5}));
   chassis->maxAddrIs(Dovik::EthAddr({0, 1, 2, 3, 4, 0xff}));
   chassis->systemMacAddrIs(Dovik::EthAddr({2, 0, 0, 0, 0, 1}));
   chassis->errDisableOnXcvrOverheatIs(true);
   chassis->multiplePortNumberingsSupportedIs(true);
   chassis->hwEpochIs(text("epoch-c"));
   chassis->supportedPortNumberingIs(Zef::Name("linear"))->descriptionIs(text("one to n"));
   auto fan = chassis->fanTraySlotIs(1);
   MirrorTest::populateSlot(*fan, "fan1");
   fan->fabricSlotLabelIs(text("fabric-1"));
   MirrorTest::populateSlot(*chassis->powerSupplySlotIs(1), "psu1");
   auto plane = chassis->cardplaneIs(Zef::Name("plane"));
   plane->powerSmbusIs(Zef::Name("pbus0"))->speedIs(100000);
   for (std::uint32_t id = 1; id <= 2; ++id) {
      std::string const tag = "card" + std::to_string(id);
      auto slot = chassis->cardSlotIs(id);
      MirrorTest::populateSlot(*slot, tag);
      slot->logicalSlotIdIs(SlotId(id + 100));
      slot->ptpTimeSyncDelayOffsetIs(-static_cast<std::int64_t>(id) * 1000);
      slot->fanTraySlotIs(0, fan);
      plane->pairedConnectorIs(PlaneConnectorId(id, 1))->pinCountIs(static_cast<std::uint16_t>(id * 10));
      auto card = s->cardIs(id);
      MirrorTest::populateFru(*card, tag, chassis->component().ptr());
      card->slotDescIs(slot);
      card->suboptimalSlotsIs(text("s" + std::to_string(id)), id % 2 == 0);
      card->cardTypeIs(text(id == 1 ? "supervisor" : "linecard"));
      card->fdlHashIs(text("fdl-" + tag));
      card->generationIdMarkerIs(Fru::GenerationId(id * 3));
      card->hwEpochIs(text("epoch-" + tag));
      auto connector = card->connectorIs(1);
      connector->numConnectionsIs(static_cast<std::uint8_t>(id));
      connector->endpointIs(id * 10)->remoteIs(text("peer-" + tag));
      auto daughter = card->daughterCardIs(Zef::Name("phy"));
      MirrorTest::populateFru(*daughter, "phy" + tag, card->component().ptr());
      daughter->seepromIs(Zef::Name("eeprom"), Hardware::SmbusDeviceId(static_cast<std::uint8_t>(0x50 + id)));
      daughter->smbusIs(Zef::Name("bus0"))->speedIs(id * 1000);
      daughter->fdlHashIs(text("dfdl-" + tag));
   }
   auto ep = plane->endpointConnectorIs(PlaneConnectorId(1, 2));
   ep->endpointIs(1)->remoteIs(text("remote-1"));
   auto a = plane->pairedConnector(PlaneConnectorId(1, 1));
   auto b = plane->pairedConnector(PlaneConnectorId(2, 1));
   a->peerIs(b);
   b->peerIs(a);
   chassis->component()->entityPtrIs(Zef::Name("first card"), s->card(1));
   return s;
}

// The first frame of a stream: the greeting.
inline std::string_view firstFrame(std::string_view bytes) {
   if (bytes.size() < 4) return {};
   std::size_t length = 0;
   for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
   return bytes.substr(0, std::min(bytes.size(), 4 + length));
}

// The greetings real ends send first.
struct Greetings {
   std::string copy;
   std::string readOnlyOwner;
   std::string writableOwner;
};

inline Greetings makeGreetings() {
   Greetings g;
   Session copy(Session::Side::copy);
   copy.mount();
   g.copy = firstFrame({copy.pending(), copy.pendingSize()});
   for (Access access : {Access::readOnly, Access::readWrite}) {
      Session owner(Session::Side::owner);
      owner.publish(Zef::create<Zef::Dir>(Zef::Name("g")), access);
      (access == Access::readOnly ? g.readOnlyOwner : g.writableOwner) =
          firstFrame({owner.pending(), owner.pendingSize()});
   }
   return g;
}

// Clears every reference in the trees reachable from root, following each
// reference into the tree of its target first, so that no cycle keeps any of
// them alive once the caller drops its pointers. Walks with its own stack:
// a tree may be as deep as a peer made it.
inline void clearReferences(Zef::Ptr<Zef::Entity> const& root) {
   std::vector<Zef::Ptr<Zef::Entity>> todo;
   std::unordered_set<Zef::Entity const*> seen;
   auto visit = [&](Zef::Entity* e) {
      if (e && seen.insert(e).second) todo.emplace_back(e);
   };
   auto follow = [&](Zef::Entity* target) {
      if (!target) return;
      Zef::Ptr<Zef::Entity> top(target);
      while (Zef::Ptr<Zef::Entity> p = top->parent()) top = p;
      visit(top.ptr());
   };
   visit(root.ptr());
   while (!todo.empty()) {
      Zef::Ptr<Zef::Entity> e = std::move(todo.back());
      todo.pop_back();
      if (auto* f = dynamic_cast<Inventory::FruBase*>(e.ptr())) visit(f->component().ptr());
      if (auto* s = dynamic_cast<Inventory::ModularSystem*>(e.ptr())) {
         visit(s->chassis().ptr());
         for (auto it = s->cardIter(); it; it.advance()) visit(it.ptr());
      } else if (auto* c = dynamic_cast<Inventory::Chassis*>(e.ptr())) {
         visit(c->cardplane().ptr());
         for (auto it = c->cardSlotIter(); it; it.advance()) visit(it.ptr());
      } else if (auto* slot = dynamic_cast<Inventory::CardSlotDesc*>(e.ptr())) {
         for (auto it = slot->fanTraySlotIter(); it; it.advance()) follow(it->value().ptr());
         slot->fanTraySlotDelAll();
      } else if (auto* p = dynamic_cast<Inventory::Cardplane*>(e.ptr())) {
         for (auto it = p->pairedConnectorIter(); it; it.advance()) visit(it.ptr());
      } else if (auto* k = dynamic_cast<Inventory::PairedPlaneConnector*>(e.ptr())) {
         follow(k->peer().ptr());
         k->peerIs(nullptr);
      } else if (auto* card = dynamic_cast<Inventory::Card*>(e.ptr())) {
         follow(card->slotDesc().ptr());
         card->slotDescIs(nullptr);
         for (auto it = card->daughterCardIter(); it; it.advance()) visit(it.ptr());
      } else if (auto* d = dynamic_cast<Zef::Dir*>(e.ptr())) {
         for (auto it = d->subdirIter(); it; it.advance()) visit(it.ptr());
         std::vector<Zef::Name> names;
         for (auto it = d->entityPtrIter(); it; it.advance()) {
            follow(it->value().ptr());
            names.push_back(it->key());
         }
         for (auto const& name : names) d->entityPtrDel(name);
         names.clear();
         for (auto it = d->entityRefIter(); it; it.advance()) {
            follow(it->value().entity().ptr());
            names.push_back(it->key());
         }
         for (auto const& name : names) d->entityRefDel(name);
         follow(d->globalDir().ptr());
         d->globalDirIs(nullptr);
      }
   }
}

}  // namespace Fuzz
