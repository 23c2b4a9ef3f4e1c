#pragma once

// How C++ values travel through the generic interface: each type has a
// descriptor, and its generic values are made by that descriptor and read
// back through voidPtrIs of the same descriptor.

#include <cstdint>
#include <type_traits>

#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/core/String.h>
#include <Zef/genericif/Exception.h>
#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/Table.h>
#include <Zef/type/Type.h>

namespace Zef {

namespace detail {
template <class T>
struct Stored {
   using Type = T;
};
template <class T>
requires std::is_enum_v<T>
struct Stored<T> {
   using Type = std::underlying_type_t<T>;
};
template <>
struct Stored<long> {
   using Type = long long;
};
}  // namespace detail

// The type in which a generic value keeps a T: enumerations as their number,
// 64-bit integers as long long.
template <class T>
using StoredOf = typename detail::Stored<T>::Type;

// The descriptor of T's generic values.
template <class T>
ZefType* descriptorOf() {
   using S = StoredOf<T>;
   if constexpr (std::is_arithmetic_v<S> || std::is_same_v<S, String8> || std::is_same_v<S, Name>) {
      return Builtin<S>::_fwkType();
   } else {
      return S::_fwkType();
   }
}

// A new generic value holding a copy of v, read-only as isConst says.
template <class T>
Ptr<GenericIf> valueOf(T const& v, bool isConst) {
   StoredOf<T> const stored = static_cast<StoredOf<T>>(v);
   return descriptorOf<T>()->genericIf(static_cast<void const*>(&stored), isConst);
}

// The T behind a pointer that voidPtrIs(descriptorOf<T>()) answered.
template <class T>
T fromStored(void const* p) {
   return static_cast<T>(*static_cast<StoredOf<T> const*>(p));
}

// The T that a generic value holds; a value of another type raises its own type error.
template <class T>
T valueFrom(GenericIf const& g) {
   return fromStored<T>(g.voidPtrIs(descriptorOf<T>()));
}

// The entity behind a pointer that an entity wrapper's voidPtrIs answered.
template <class X>
X* entityFrom(void const* p) {
   return static_cast<X*>(const_cast<Entity*>(static_cast<Entity const*>(p)));
}

// The part of every value wrapper that does not depend on the value's type:
// the fields of its table, equality on id 0 and the text form.
class ZEF_EXPORT GenericValueBase : public GenericIf {
public:
   // Every answer of the generic interface is a new value wrapper. Blocks of
   // released ones are kept for the next on the same thread, a few at a time,
   // so that an answer is usually made and dropped without the allocator.
   static void* operator new(std::size_t size);
   static void operator delete(void* p, std::size_t size) noexcept;

   GenericValueType const& table() const noexcept { return *table_; }
   ZefType const* type() const override;
   // Only the value's own descriptor: the value wrappers accept no other type.
   void const* voidPtrIs(ZefType const* t) const override;
   Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                              Ptr<GenericIf> const& value) override;
   String8 strRep() const override;

protected:
   GenericValueBase(GenericValueType const& table, bool isConst) noexcept
       : GenericIf(isConst), table_(&table) {}
   ~GenericValueBase() override = default;
   virtual void const* value() const noexcept = 0;

private:
   GenericValueType const* table_;
};

// A generic value holding one S (a stored type, see StoredOf).
template <class S>
class GenericValue final : public GenericValueBase {
public:
   GenericValue(GenericValueType const& table, S v, bool isConst) : GenericValueBase(table, isConst), v_(v) {}
   S const& val() const noexcept { return v_; }
   // Replaces the value; no read-only or range test, no announcement.
   void valIs(S v) { v_ = std::move(v); }
   Ptr<GenericIf> clone() const override { return create<GenericValue>(table(), v_, isConst()); }

   // The make hook of a value type table.
   template <GenericValueType const& Table>
   static Ptr<GenericIf> make(void const* p, bool isConst) {
      return create<GenericValue>(Table, p ? *static_cast<S const*>(p) : S(), isConst);
   }
   static bool equals(void const* a, void const* b) {
      return *static_cast<S const*>(a) == *static_cast<S const*>(b);
   }

private:
   ~GenericValue() override = default;
   void const* value() const noexcept override { return &v_; }
   S v_;
};

// Reads the constructor arguments out of an argument list, by position.
// The list is copied first, so the caller's list is left as it was, and the
// arguments read stay alive while the reader lives.
class ZEF_EXPORT ArgumentReader {
public:
   // A value that is null or no argument list: type error "Zef::GenericIf::List_".
   explicit ArgumentReader(GenericIf const* value);
   bool more() const noexcept { return at_ < queue_.size(); }
   // The next argument as `type`; a missing or null one is the type error `name`.
   void const* next(char const* name, ZefType const* type);
   template <class T>
   T read(char const* name) {
      return fromStored<T>(next(name, descriptorOf<T>()));
   }
   // Refuses arguments left over with the unknown-argument error `name`.
   void finish(char const* name) const;

private:
   GenericIf::List_::Queue queue_;
   std::size_t at_ = 0;
};

}  // namespace Zef
