#pragma once

// Internal to the library: the module registration and what the static
// initialiser keeps for the attribute-log adapters.

#include <span>

#include <Zef/type/Schema.h>
#include <Zef/type/Type.h>

namespace Inventory {

// Registers the whole schema with the global introspection reactor, at most
// once, and only while the reactor is present and enabled.
void zefInitInvModularSystem();

// The schema of the eighteen types, in model order.
std::span<Zef::TypeRow const> modelSchema();

// The descriptor of an attribute of an entity type, as found when the library
// was loaded; null when the look-up found none.
Zef::ZefAttr const* retainedAttr(Zef::ZefType const* type, char const* name);

}  // namespace Inventory
