#pragma once

// Internal to the library: the generic tables on which other tables of the
// model chain. Every table is entered in the generic registry by its own file.

#include <Zef/genericif/Table.h>

namespace Inventory {

extern Zef::GenericEntityType const planeConnectorGenericType;

}  // namespace Inventory
