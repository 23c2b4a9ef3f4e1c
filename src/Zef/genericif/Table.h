#pragma once

// The tables from which every generic wrapper works: one row per attribute,
// one table per type. Rows are made from the attribute descriptors of the
// model (see Rows.h); the algorithms that read them are compiled once
// (EntityIf.cpp, Value.cpp). Tables are constant data, ready before any
// static initialiser runs.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/entity/Entity.h>
#include <Zef/genericif/GenericIf.h>

namespace Zef {

class GenericIfEntity;
class GenericAdapterLink;
class HashMapGeneric;
using TypeFn = ZefType* (*)();

// The kinds of attribute. Each kind has its own order of checks and counter
// bumps (EntityIf.cpp); what differs by attribute is the row's data.
enum class GenericKind : std::uint8_t {
   key,         // read-only value fixed at construction
   scalar,      // a value with a setter
   reference,   // a counted pointer to another entity; null allowed
   single,      // one owned child made from constructor arguments
   children,    // owned child entities by key
   values,      // plain values by key
   references,  // references to entities by key
   view,        // a look-up only, over other collections; counts nothing
};

constexpr bool isCollection(GenericKind k) noexcept {
   return k == GenericKind::children || k == GenericKind::values || k == GenericKind::references;
}

// The typed hooks of one row; those its kind does not use are null. Keys,
// values and arguments arrive as the pointers their generic values' voidPtrIs
// answered for the row's key, value and argument types. No hook bumps the
// entity's access counter; the algorithms do that where the kind says.
struct GenericRowOps {
   Ptr<GenericIf> (*get)(Entity& e, void const* key, bool isConst) = nullptr;
   void (*set)(Entity& e, void const* key, void const* value) = nullptr;
   Ptr<GenericIf> (*make)(Entity& e, void const* const* args, bool isConst) = nullptr;
   Ptr<GenericIf> (*del)(Entity& e, void const* key, bool isConst) = nullptr;
   bool (*contains)(Entity const& e, void const* key) = nullptr;
   HashMapGeneric const& (*map)(Entity const& e) = nullptr;
   // A new iterator state from the first member, or from the member with the key.
   std::unique_ptr<GenericIf::IterState> (*iterate)(Ptr<Entity> const& e, void const* from,
                                                    bool isConst) = nullptr;
};

struct GenericRow {
   AttributeId id;
   char const* name;
   GenericKind kind;
   bool relayed;           // announced by the entity, so heard by untyped listeners
   char const* keyName;    // the type error's text when a needed key is missing
   TypeFn keyType;         // the key's descriptor (collections, view)
   TypeFn valueType;       // a scalar's value, a reference's target, a value map's value
   std::uint8_t argCount;  // constructor arguments of a new member or child
   std::array<char const*, 2> argNames;
   std::array<TypeFn, 2> argTypes;
   GenericRowOps ops;
};

// One entity class: its rows and how to reach the rows of its base class.
struct GenericEntityType {
   TypeFn type;
   char const* name;  // the simple name that type errors give
   GenericEntityType const* base;
   std::span<GenericRow const> rows;
   // The object as an entity of this class, or null.
   Entity* (*cast)(PtrInterface* p);
   // Makes the reactor that relays the class's announcements; null when it announces nothing.
   Ptr<PtrInterface::NotifieeConst> (*adapter)(GenericIfEntity* wrapper, Entity& e);
   // A new entity from an argument list; null when the class has no list constructor.
   Ptr<GenericIf> (*fromArguments)(GenericIf const* arguments);
};

// One field of a value type, read-only.
struct GenericValueRow {
   AttributeId id;
   char const* name;
   bool emptyListIndex;  // takes an empty argument list as index (tested after the code)
   Ptr<GenericIf> (*get)(void const* value, bool isConst);
};

// One value type: how its generic values are made, compared and written.
struct GenericValueType {
   TypeFn type;
   char const* name;
   std::span<GenericValueRow const> rows;
   // A new generic value of a copy of *value, or of the default value for null.
   Ptr<GenericIf> (*make)(void const* value, bool isConst);
   bool (*equals)(void const* a, void const* b);
   String8 (*text)(void const* value);
   Ptr<GenericIf> (*fromText)(String8 const& text, bool isConst) = nullptr;
   Ptr<GenericIf> (*fromArguments)(GenericIf const* arguments) = nullptr;
};

// The registry that type descriptors consult. A library enters its tables
// from a static initialiser; a table is found by its descriptor.
ZEF_EXPORT void genericTypeEnter(GenericEntityType const& table);
ZEF_EXPORT void genericTypeEnter(GenericValueType const& table);
ZEF_EXPORT GenericEntityType const* genericEntityType(ZefType const* type);
ZEF_EXPORT GenericValueType const* genericValueType(ZefType const* type);

// Enters tables when its library is loaded: `static GenericTypeEntry const entry{table, ...};`
struct GenericTypeEntry {
   template <class... T>
   explicit GenericTypeEntry(T const&... tables) {
      (genericTypeEnter(tables), ...);
   }
};

}  // namespace Zef
