#pragma once

// Test support: two sessions joined by bytes, and a comparison of two systems
// through their typed getters alone.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <Inventory/model/Card.h>
#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/Cardplane.h>
#include <Inventory/model/Chassis.h>
#include <Inventory/model/EndpointPlaneConnector.h>
#include <Inventory/model/FanTraySlotDesc.h>
#include <Inventory/model/ModularSystem.h>
#include <Inventory/model/PairedPlaneConnector.h>
#include <Zef/attrlog/Session.h>

namespace MirrorTest {

using Zef::NboAttrLog::Session;

// Moves bytes between two sessions until both are quiet. `chunk` limits how
// many bytes move per step, to exercise partial frames.
inline int exchange(Session& a, Session& b, std::size_t chunk = 1 << 20, int maxSteps = 1000000) {
   int steps = 0;
   for (; steps < maxSteps; ++steps) {
      a.flow();
      b.flow();
      bool moved = false;
      for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
         std::size_t const n = std::min(chunk, from->pendingSize());
         if (n == 0) continue;
         std::string bytes(from->pending(), n);
         from->consumed(n);
         to->received(bytes.data(), bytes.size());
         moved = true;
      }
      if (!moved && !a.wantsWrite() && !b.wantsWrite()) break;
   }
   return steps;
}

// A text description of everything a system streams, read through its getters.
inline std::string describe(Inventory::ModularSystem const& s) {
   std::ostringstream o;
   o << "system " << s.name() << " gen " << s.generationIdMarker().value() << "\n";
   for (auto it = s.portRoleIter(); it; it.advance()) o << " role " << it->key() << "=" << it->value() << "\n";
   if (auto const& c = s.chassis()) {
      o << " chassis " << c->name() << " sid " << c->sid() << " api " << c->hwApi() << " mac "
        << c->systemMacAddr().text() << " epoch " << c->hwEpoch() << " serial " << c->serialNum() << "\n";
      for (auto it = c->cardSlotIter(); it; it.advance()) {
         o << "  slot " << it->id() << " logical " << it->logicalSlotId() << " ptp " << it->ptpTimeSyncDelayOffset();
         for (auto f = it->fanTraySlotIter(); f; f.advance()) {
            o << " fan[" << int(f->key()) << "]=" << (f->value() ? int(f->value()->id().value()) : -1);
         }
         o << "\n";
      }
      for (auto it = c->fanTraySlotIter(); it; it.advance()) o << "  fan " << it->id() << " " << it->fabricSlotLabel() << "\n";
      for (auto it = c->powerSupplySlotIter(); it; it.advance()) o << "  psu " << it->id() << " " << it->label() << "\n";
      if (auto const& p = c->cardplane()) {
         o << "  cardplane " << p->name() << "\n";
         for (auto it = p->pairedConnectorIter(); it; it.advance()) {
            o << "   paired " << it->id() << " pins " << it->pinCount() << " peer "
              << (it->peer() ? Zef::String8(Inventory::valueToStrep(it->peer()->id())) : Zef::String8("none")) << "\n";
         }
         for (auto it = p->endpointConnectorIter(); it; it.advance()) {
            o << "   endpoint " << it->id();
            for (auto e = it->endpointIter(); e; e.advance()) o << " " << e->id();
            o << "\n";
         }
      }
   }
   for (auto it = s.cardIter(); it; it.advance()) {
      Inventory::Card const& c = *it;
      o << " card " << c.slot() << " type " << c.cardType() << " fdl " << c.fdlHash() << " epoch " << c.hwEpoch()
        << " gen " << c.generationIdMarker().value() << " serial " << c.serialNum() << " desc "
        << c.description().length() << " uNum " << c.uNum() << " kvn " << c.kvn()
        << " slotDesc " << (c.slotDesc() ? int(c.slotDesc()->id().value()) : -1) << "\n";
      for (auto so = c.suboptimalSlotsIter(); so; so.advance()) o << "  subopt " << so->key() << "=" << so->value() << "\n";
      for (auto k = c.connectorIter(); k; k.advance()) {
         o << "  connector " << k->num() << " n " << int(k->numConnections());
         for (auto e = k->endpointIter(); e; e.advance()) o << " ep " << e->id();
         o << "\n";
      }
      for (auto d = c.daughterCardIter(); d; d.advance()) {
         o << "  daughter " << d->name() << " fdl " << d->fdlHash();
         if (d->seeprom()) o << " seeprom " << d->seeprom()->name() << "/" << int(std::as_const(*d->seeprom()).deviceId().value());
         for (auto b = d->smbusIter(); b; b.advance()) o << " bus " << b->name();
         o << "\n";
      }
   }
   return o.str();
}

}  // namespace MirrorTest
