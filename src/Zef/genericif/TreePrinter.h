#pragma once

// Writes an entity and everything it owns as an indented tree, reading it only
// through the generic interface and the registered schema, so any program
// that knows no model type can show any model:
//
//    ModularSystem 'sys'
//      chassis: Chassis 'ch'
//        sid = 'A1'
//        cardSlot:
//          [1] CardSlotDesc '1'
//      card:
//        [1] Card
//          slotDesc -> /chassis/cardSlot[1]
//
// Children are nested under the attribute that owns them; references are
// written as the path of their target from its root; values in their text
// form. Collections are written in their iteration order, which depends only
// on their keys, so two copies of one tree print the same text.

#include <functional>
#include <iosfwd>

#include <Zef/core/Export.h>
#include <Zef/genericif/GenericIf.h>
#include <Zef/type/Type.h>

namespace Zef {

struct TreeOptions {
   // Leaves out values equal to their type's default and empty collections.
   bool skipDefaults = false;
   // Spaces per level.
   int indent = 2;
   // Which attributes to write; null writes every attribute of the schema
   // except the framework's own (the name, the parent and the log hooks).
   std::function<bool(ZefType const& type, ZefAttr const& attr)> include;
};

// Writes the tree below root, which must wrap an entity.
ZEF_EXPORT void printTree(std::ostream& os, GenericIf& root, TreeOptions const& options = {});

// The path of an entity from the root of its tree: "/" for the root, then one
// segment per level, "attribute" or "attribute[key]".
ZEF_EXPORT String8 treePath(Entity const* entity);

}  // namespace Zef
