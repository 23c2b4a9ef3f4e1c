#pragma once

// A module's schema as a table of rows, and the one routine that registers it.

#include <cstdint>
#include <span>

#include <Zef/core/Export.h>
#include <Zef/type/Type.h>

namespace Zef {

using TypeFn = ZefType* (*)();

struct ArgRow {
   char const* name;
   char const* type;
};

struct AttrRow {
   char const* name;
   AttributeId id;
   bool instantiating;  // made through the type's attribute node, with element arguments and a code
   TypeFn valueType;
   TypeFn keyType;       // null when not keyed
   char const* keyName;  // instantiating and keyed only
   ZefAttr::AttrFlags flags;
   ZefAttr::ZefAttrIntrospectionFlags introspection;
   std::span<ArgRow const> elementArgs;
   std::uint32_t code;
};

// A plain attribute: one call of defNoninstantiatingAttr.
constexpr AttrRow plain(char const* name, AttributeId id, TypeFn value, TypeFn key, ZefAttr::AttrFlags flags,
                        ZefAttr::ZefAttrIntrospectionFlags introspection) {
   return {name, id, false, value, key, nullptr, flags, introspection, {}, 0};
}
// An attribute whose elements the framework makes from their constructor arguments.
constexpr AttrRow made(char const* name, AttributeId id, TypeFn element, TypeFn key, char const* keyName,
                       ZefAttr::AttrFlags flags, std::span<ArgRow const> elementArgs, std::uint32_t code) {
   return {name, id, true, element, key, keyName, flags, 0, elementArgs, code};
}

struct TypeRow {
   TypeFn type;
   bool isValue;
   std::uint32_t size;
   std::span<ArgRow const> constructorArgs;
   std::span<AttrRow const> attributes;
   char const* valAttr = nullptr;            // the value attribute of a value type
   char const* defaultCollection = nullptr;  // an inherited attribute named as the default collection
};

// Instantiation codes.
inline constexpr std::uint32_t instantiatingCollection = 0x22;
inline constexpr std::uint32_t singleChild = 2;
inline constexpr std::uint32_t referenceCollection = 0x20;

// The attribute every entity type registers after the inherited ones.
ZEF_EXPORT AttrRow const& hasAttrLogInterfaceRow();

// Registers the types in order under one namespace, when the global
// introspection reactor is present and enabled and `done` is still false;
// sets `done` first, so that descriptor requests made meanwhile return at once.
ZEF_EXPORT void registerSchema(bool& done, char const* nameSpace, std::span<TypeRow const> types,
                               std::span<TypeFn const> requestFirst = {});

}  // namespace Zef
