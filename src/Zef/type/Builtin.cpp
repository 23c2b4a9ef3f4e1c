/*
 * Makes each descriptor on first request and, at load, binds it to a qualified name and registers
 * the entity's rows. The `_fwkType()` functions pass a static cache slot to `lazyType`, and the
 * initializer of `bindNames` calls them all, hands the results to `ZefType::typeNodeIs` and ends
 * with `zefInitZef`. `zefRegistered` is shared by every path into `zefInitZef`, so the rows are
 * registered at most once.
 */
#include <cstdint>

#include <Zef/core/String.h>
#include <Zef/entity/Entity.h>
#include <Zef/type/Schema.h>
#include <Zef/type/Type.h>

// The descriptors of the framework's built-in types and of Zef::Entity, and
// the entity's schema, registered when the framework is loaded.

namespace Zef {

namespace {

void zefInitZef();

template <class T>
class BuiltinType final : public ZefType {
public:
   explicit BuiltinType(char const* name) : ZefType(Name(name), nullptr, nullptr, {}) {}
};

class EntityType final : public ZefType {
public:
   EntityType() : ZefType(Name("Entity"), nullptr, nullptr, {}) {}
};

template <class T>
ZefType* builtin(char const* name) {
   // A static local of a function template exists once per T, so each built-in type has a slot of
   // its own.
   static ZefType* cache = nullptr;
   return lazyType<BuiltinType<T>>(cache, nullptr, name);
}

}  // namespace

template <>
ZefType* Builtin<std::uint32_t>::_fwkType() {
   return builtin<std::uint32_t>("U32");
}
template <>
ZefType* Builtin<std::uint8_t>::_fwkType() {
   return builtin<std::uint8_t>("U8");
}
template <>
ZefType* Builtin<std::uint16_t>::_fwkType() {
   return builtin<std::uint16_t>("U16");
}
template <>
ZefType* Builtin<long long>::_fwkType() {
   return builtin<long long>("I64");
}
template <>
ZefType* Builtin<bool>::_fwkType() {
   return builtin<bool>("Bool");
}
template <>
ZefType* Builtin<String8>::_fwkType() {
   return builtin<String8>("String8");
}
template <>
ZefType* Builtin<Name>::_fwkType() {
   return builtin<Name>("Name");
}

ZefType* Entity::_fwkType() {
   static ZefType* cache = nullptr;
   return lazyType<EntityType>(cache, &zefInitZef);
}
ZefType const* Entity::fwkType() const { return _fwkType(); }

namespace {

constexpr ArgRow entityArg[] = {{"name", "Zef::Name"}};
constexpr ZefAttr::AttrFlags keyArgFlags{0x00220109, 0x40000400};   // a constructor argument
constexpr ZefAttr::AttrFlags parentFlags{0x08020001, 0x00000400};   // a reference the entity keeps itself
constexpr ZefAttr::AttrFlags logHookFlags{0x00022001, 0x00000400};  // an attribute-log hook

// The rows hold functions, not descriptors: the tables can then be constexpr, and a descriptor is
// requested only when registration calls the function.
ZefType* nameType() { return Builtin<Name>::_fwkType(); }
ZefType* entityType() { return Entity::_fwkType(); }

constexpr AttrRow entityAttrs[] = {
    plain("name", 130, &nameType, nullptr, keyArgFlags, 2),
    plain("parent", 131, &entityType, nullptr, parentFlags, 8),
    plain("zefNboAttrLogSaForMsgChannel", 153, &entityType, nullptr, logHookFlags, 8),
};
constexpr TypeRow zefTypes[] = {
    {&entityType, false, sizeof(Entity), entityArg, entityAttrs},
};

// Constant-initialized, as are the tables, so it is already valid when another file's static
// initializer asks for the entity's descriptor before `bindNames` is built.
bool zefRegistered = false;
void zefInitZef() { registerSchema(zefRegistered, "Zef", zefTypes); }

// Binds the framework's type names when the framework is loaded.
struct BindNames {
   BindNames() {
      ZefType::typeNodeIs(Builtin<std::uint32_t>::_fwkType(), Name("U32"));
      ZefType::typeNodeIs(Builtin<std::uint8_t>::_fwkType(), Name("U8"));
      ZefType::typeNodeIs(Builtin<std::uint16_t>::_fwkType(), Name("U16"));
      ZefType::typeNodeIs(Builtin<long long>::_fwkType(), Name("I64"));
      ZefType::typeNodeIs(Builtin<bool>::_fwkType(), Name("Bool"));
      // From here on the bound name differs from the descriptor's own: `typeNode` finds
      // "Zef::String8", while `name()` gives "String8".
      ZefType::typeNodeIs(Builtin<String8>::_fwkType(), Name("Zef::String8"));
      ZefType::typeNodeIs(Builtin<Name>::_fwkType(), Name("Zef::Name"));
      ZefType::typeNodeIs(Entity::_fwkType(), Name("Zef::Entity"));
      // Returns at once if an earlier request has registered the schema already.
      zefInitZef();
   }
} const bindNames;

}  // namespace

}  // namespace Zef
