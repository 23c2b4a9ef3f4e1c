#pragma once

// The generic table of Zef::Entity, on which every entity type's table chains.

#include <Zef/genericif/Table.h>

namespace Zef {

// Zef::Entity: name (130) and parent (131), read-only.
ZEF_EXPORT extern GenericEntityType const entityGenericType;

}  // namespace Zef
