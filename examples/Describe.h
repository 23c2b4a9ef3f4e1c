#pragma once

// Prints a system's streamed state as an indented tree.

#include <sstream>
#include <string>

#include <Zef/attrlog/Table.h>
#include <Zef/genericif/TreePrinter.h>
#include <Zef/type/Type.h>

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

// The whole streamed state, read through the generic interface alone.
// Values equal to their defaults and empty collections are left out.
inline std::string describe(Inventory::ModularSystem const& s) {
   std::ostringstream o;
   Zef::Ptr<Zef::GenericIf> g = Zef::ZefType::genericIfOf(&s, true);
   Zef::TreeOptions options;
   options.skipDefaults = true;
   // Only what the link carries: a system's validity flag, for one, stays local.
   options.include = [](Zef::ZefType const& type, Zef::ZefAttr const& attr) {
      auto const* table = Zef::NboAttrLog::StreamTable::of(&type);
      return table && table->index(attr.id()) >= 0;
   };
   Zef::printTree(o, *g, options);
   return o.str();
}

}  // namespace Example
