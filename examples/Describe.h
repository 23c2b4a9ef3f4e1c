#pragma once

// Prints a system's streamed state as an indented tree, through its getters.

#include <sstream>
#include <string>

#include "Build.h"

namespace Example {

inline std::uint32_t countCards(Inventory::ModularSystem const& s) {
   std::uint32_t n = 0;
   for (auto it = s.cardIter(); it; it.advance()) ++n;
   return n;
}

// Clears the references between plane connectors, which keep each other alive.
inline void clearPeers(Inventory::ModularSystem& s) {
   if (!s.chassis() || !s.chassis()->cardplane()) return;
   for (auto it = s.chassis()->cardplane()->pairedConnectorIter(); it; it.advance()) it->peerIs(nullptr);
}

inline std::string describe(Inventory::ModularSystem const& s) {
   std::ostringstream o;
   o << "system " << s.name() << " generation " << s.generationIdMarker().value() << "\n";
   for (auto it = s.portRoleIter(); it; it.advance())
      o << "  port " << it->key() << ": " << it->value() << "\n";
   if (auto const& c = s.chassis()) {
      o << "  chassis " << c->name() << " sid " << c->sid() << " mac " << c->systemMacAddr().text() << "\n";
      for (auto it = c->cardSlotIter(); it; it.advance()) o << "    card slot " << it->id() << "\n";
      for (auto it = c->fanTraySlotIter(); it; it.advance())
         o << "    fan tray " << it->fabricSlotLabel() << "\n";
      if (auto const& p = c->cardplane()) {
         o << "    cardplane " << p->name() << "\n";
         for (auto it = p->pairedConnectorIter(); it; it.advance()) {
            o << "      paired " << it->id() << " pins " << it->pinCount() << "\n";
         }
      }
   }
   for (auto it = s.cardIter(); it; it.advance()) {
      o << "  card " << it->slot() << " " << it->cardType() << " serial " << it->serialNum() << " model "
        << it->modelName() << "\n";
      for (auto k = it->connectorIter(); k; k.advance()) {
         o << "    connector " << k->num() << " connections " << int(k->numConnections()) << "\n";
      }
      for (auto d = it->daughterCardIter(); d; d.advance()) o << "    daughter card " << d->name() << "\n";
   }
   return o.str();
}

}  // namespace Example
