#pragma once

// Rows made from the attribute descriptors of a class (its `struct X::Attr`).
// Each maker reads the descriptor's field, key and value types and its
// handler, and fills the row's hooks with thin typed shims over the Zef::
// operations that the class's own setters call, so a generic write counts and
// announces exactly as the typed one. A type's table is a list of these calls:
//
//    constexpr Zef::GenericRow rows[] = {
//       Zef::rows::key<Card::Attr::slot, &Card::slot>(),
//       Zef::rows::scalar<Card::Attr::cardType>(),
//       Zef::rows::children<Card::Attr::connector>("num"),
//    };

#include <memory>
#include <type_traits>

#include <Zef/entity/Attribute.h>
#include <Zef/genericif/Table.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Type.h>

namespace Zef::rows {

namespace detail {
template <class D>
using Descriptor = std::remove_cvref_t<D>;
template <class D>
using ClassOf = typename Zef::detail::MemberOf<std::remove_cv_t<decltype(D::field)>>::Class;

template <class M>
struct GetterOf;
template <class R, class C>
struct GetterOf<R (C::*)() const> {
   using Class = C;
   using Result = std::remove_cvref_t<R>;
};
template <class R, class C>
struct GetterOf<R (C::*)() const noexcept> {
   using Class = C;
   using Result = std::remove_cvref_t<R>;
};

template <class D>
constexpr bool announced() {
   if constexpr (requires { D::handler; }) {
      return D::handler != nullptr;
   } else {
      return false;
   }
}

template <class D>
struct IsWrapped : std::false_type {};
template <auto F, auto H>
struct IsWrapped<WrappedChildren<F, H>> : std::true_type {};

// The entity that a record or member of a child collection stands for.
template <class D, class R>
Entity* childOf(R* r) {
   if constexpr (IsWrapped<D>::value) {
      return r ? r->entity().ptr() : nullptr;
   } else {
      return r;
   }
}

inline Ptr<GenericIf> wrapperOf(Entity const* e, bool isConst) { return ZefType::genericIfOf(e, isConst); }

constexpr GenericRow blank(AttributeId id, char const* name, GenericKind kind, bool relayed) {
   return GenericRow{
       id, name, kind, relayed, nullptr, nullptr, nullptr, 0, {nullptr, nullptr}, {nullptr, nullptr}, {}};
}

enum class Member { child, value, target };

// An iterator over one map of an entity; it holds the entity and its current member.
template <auto const& A, Member What>
class MapIter final : public GenericIf::IterState {
   using D = Descriptor<decltype(A)>;
   using X = ClassOf<D>;
   using Map = typename D::Map;
   using K = typename D::Key;
   using It = typename Map::Iterator;

public:
   MapIter(Ptr<Entity> e, void const* from, bool isConst) : entity_(std::move(e)), isConst_(isConst) {
      Map const& map = static_cast<X&>(*entity_).*D::field;
      if (!from) {
         it_ = It(&map);
         return;
      }
      K const key = fromStored<K>(from);
      It at(&map, key);
      if (at && at->zefMapKey() == key) it_ = at;
   }
   bool nonNull() const override { return static_cast<bool>(it_); }
   Ptr<GenericIf> obj() const override {
      if (!it_) return nullptr;
      if constexpr (What == Member::child) {
         return wrapperOf(childOf<D>(it_.ptr()), isConst_);
      } else if constexpr (What == Member::value) {
         return valueOf(it_->value(), isConst_);
      } else {
         return wrapperOf(it_->value().ptr(), isConst_);
      }
   }
   Ptr<GenericIf> key() const override { return it_ ? valueOf(it_->zefMapKey(), true) : nullptr; }
   void inc() override { it_.advance(); }
   std::unique_ptr<GenericIf::IterState> clone() const override { return std::make_unique<MapIter>(*this); }

private:
   Ptr<Entity> entity_;
   bool isConst_;
   It it_;
};

template <auto const& A, Member What>
std::unique_ptr<GenericIf::IterState> iterate(Ptr<Entity> const& e, void const* from, bool isConst) {
   return std::make_unique<MapIter<A, What>>(e, from, isConst);
}

template <auto const& A>
constexpr void mapHooks(GenericRow& r) {
   using D = Descriptor<decltype(A)>;
   using X = ClassOf<D>;
   using K = typename D::Key;
   r.keyType = &descriptorOf<K>;
   r.ops.contains = [](Entity const& e, void const* k) {
      return (static_cast<X const&>(e).*D::field)[fromStored<K>(k)] != nullptr;
   };
   r.ops.map = [](Entity const& e) -> HashMapGeneric const& { return static_cast<X const&>(e).*D::field; };
}
}  // namespace detail

// A key attribute, read through the class's getter.
template <auto const& A, auto Getter>
constexpr GenericRow key() {
   using G = detail::GetterOf<decltype(Getter)>;
   using X = typename G::Class;
   GenericRow r = detail::blank(A.id, A.name, GenericKind::key, false);
   r.valueType = &descriptorOf<typename G::Result>;
   r.ops.get = [](Entity& e, void const*, bool c) { return valueOf((static_cast<X&>(e).*Getter)(), c); };
   return r;
}

// A scalar attribute (or a flag, which is stored and counted but never announced).
template <auto const& A>
constexpr GenericRow scalar() {
   using D = detail::Descriptor<decltype(A)>;
   using X = detail::ClassOf<D>;
   using T = typename D::Type;
   GenericRow r = detail::blank(A.id, A.name, GenericKind::scalar, detail::announced<D>());
   r.valueType = &descriptorOf<T>;
   r.ops.get = [](Entity& e, void const*, bool c) { return valueOf(static_cast<X&>(e).*D::field, c); };
   r.ops.set = [](Entity& e, void const*, void const* v) {
      Zef::set(static_cast<X&>(e), A, fromStored<T>(v));
   };
   return r;
}

// A reference to another entity, held counted; null clears it.
template <auto const& A>
constexpr GenericRow reference() {
   using D = detail::Descriptor<decltype(A)>;
   using X = detail::ClassOf<D>;
   using T = typename Zef::detail::Pointee<typename D::Type>::Type;
   GenericRow r = detail::blank(A.id, A.name, GenericKind::reference, detail::announced<D>());
   r.valueType = &T::_fwkType;
   r.ops.get = [](Entity& e, void const*, bool c) {
      return detail::wrapperOf((static_cast<X&>(e).*D::field).ptr(), c);
   };
   r.ops.set = [](Entity& e, void const*, void const* v) {
      Zef::set(static_cast<X&>(e), A, Ptr<T>(v ? entityFrom<T>(v) : nullptr));
   };
   return r;
}

// One owned child, made from its name and the Extra constructor arguments.
template <auto const& A, class... Extra>
constexpr GenericRow single(char const* nameArg = "name", char const* extraArg = nullptr) {
   static_assert(sizeof...(Extra) <= 1);
   using D = detail::Descriptor<decltype(A)>;
   using X = detail::ClassOf<D>;
   using M = typename D::Member;
   GenericRow r = detail::blank(A.id, A.name, GenericKind::single, detail::announced<D>());
   r.valueType = &M::_fwkType;
   r.argCount = 1 + sizeof...(Extra);
   r.argNames = {nameArg, extraArg};
   r.argTypes = {&descriptorOf<Name>, &descriptorOf<Extra>...};
   r.ops.get = [](Entity& e, void const*, bool c) {
      return detail::wrapperOf((static_cast<X&>(e).*D::field).ptr(), c);
   };
   // The answer is made before the change, so that a failure to make it
   // leaves the entity as it was.
   r.ops.make = [](Entity& e, void const* const* a, bool c) {
      auto& x = static_cast<X&>(e);
      Name const name = fromStored<Name>(a[0]);
      if (M* kept = (x.*D::field).ptr();
          kept && Zef::detail::madeFrom(*kept, name, fromStored<Extra>(a[1])...)) {
         Ptr<GenericIf> answer = detail::wrapperOf(kept, c);
         Zef::set(x, A, name, fromStored<Extra>(a[1])...);
         return answer;
      }
      Ptr<M> const child = Zef::make(x, A, name, fromStored<Extra>(a[1])...);
      Ptr<GenericIf> answer = detail::wrapperOf(child.ptr(), c);
      Zef::store(x, A, child);
      return answer;
   };
   r.ops.del = [](Entity& e, void const*, bool c) {
      auto& x = static_cast<X&>(e);
      Ptr<GenericIf> answer = detail::wrapperOf((x.*D::field).ptr(), c);
      Zef::remove(x, A);
      return answer;
   };
   return r;
}

// Owned children by key, each made from its key and the Extra constructor arguments.
template <auto const& A, class... Extra>
constexpr GenericRow children(char const* keyName, char const* keyArg = nullptr,
                              char const* extraArg = nullptr) {
   static_assert(sizeof...(Extra) <= 1);
   using D = detail::Descriptor<decltype(A)>;
   using X = detail::ClassOf<D>;
   using K = typename D::Key;
   using M = typename D::Member;
   GenericRow r = detail::blank(A.id, A.name, GenericKind::children, detail::announced<D>());
   detail::mapHooks<A>(r);
   r.keyName = keyName;
   r.valueType = &M::_fwkType;
   r.argCount = 1 + sizeof...(Extra);
   r.argNames = {keyArg ? keyArg : keyName, extraArg};
   r.argTypes = {&descriptorOf<K>, &descriptorOf<Extra>...};
   r.ops.get = [](Entity& e, void const* k, bool c) {
      return detail::wrapperOf(detail::childOf<D>((static_cast<X&>(e).*D::field)[fromStored<K>(k)]), c);
   };
   // The answer is made before the change: a new member is made apart,
   // answered, and only then stored, so that a failure on the way leaves the
   // collection as it was.
   r.ops.make = [](Entity& e, void const* const* a, bool c) {
      auto& x = static_cast<X&>(e);
      K const key = fromStored<K>(a[0]);
      if (Entity* found = detail::childOf<D>((x.*D::field)[key])) {
         Ptr<GenericIf> answer = detail::wrapperOf(found, c);
         Zef::findOrCreate(x, A, key, fromStored<Extra>(a[1])...);  // counts the change
         return answer;
      }
      Ptr<M> const child = Zef::create<M>(key, fromStored<Extra>(a[1])...);
      Ptr<GenericIf> answer = detail::wrapperOf(child.ptr(), c);
      Zef::adopt(x, A, child);
      return answer;
   };
   r.ops.del = [](Entity& e, void const* k, bool c) {
      auto& x = static_cast<X&>(e);
      K const key = fromStored<K>(k);
      Ptr<GenericIf> answer = detail::wrapperOf(detail::childOf<D>((x.*D::field)[key]), c);
      Zef::remove(x, A, key);
      return answer;
   };
   r.ops.iterate = &detail::iterate<A, detail::Member::child>;
   return r;
}

// Plain values by key; an absent key reads as the value type's default.
template <auto const& A>
constexpr GenericRow values(char const* keyName = "zef_index") {
   using D = detail::Descriptor<decltype(A)>;
   using X = detail::ClassOf<D>;
   using K = typename D::Key;
   using V = typename D::Value;
   GenericRow r = detail::blank(A.id, A.name, GenericKind::values, detail::announced<D>());
   detail::mapHooks<A>(r);
   r.keyName = keyName;
   r.valueType = &descriptorOf<V>;
   r.ops.get = [](Entity& e, void const* k, bool c) {
      auto const* record = (static_cast<X&>(e).*D::field)[fromStored<K>(k)];
      return valueOf(record ? V(record->value()) : V(), c);
   };
   r.ops.set = [](Entity& e, void const* k, void const* v) {
      Zef::set(static_cast<X&>(e), A, fromStored<K>(k), fromStored<V>(v));
   };
   r.ops.del = [](Entity& e, void const* k, bool c) {
      auto& x = static_cast<X&>(e);
      K const key = fromStored<K>(k);
      auto const* record = (x.*D::field)[key];
      Ptr<GenericIf> answer = valueOf(record ? V(record->value()) : V(), c);  // made before the change
      Zef::remove(x, A, key);
      return answer;
   };
   r.ops.iterate = &detail::iterate<A, detail::Member::value>;
   return r;
}

// References to entities by key, stored through the class's Setter (whose
// own rule says what a null target does).
template <auto const& A, auto Setter>
constexpr GenericRow references(char const* keyName = "zef_index") {
   using D = detail::Descriptor<decltype(A)>;
   using X = detail::ClassOf<D>;
   using K = typename D::Key;
   using T = typename Zef::detail::Pointee<typename D::Value>::Type;
   GenericRow r = detail::blank(A.id, A.name, GenericKind::references, detail::announced<D>());
   detail::mapHooks<A>(r);
   r.keyName = keyName;
   r.valueType = &T::_fwkType;
   r.ops.get = [](Entity& e, void const* k, bool c) {
      auto const* record = (static_cast<X&>(e).*D::field)[fromStored<K>(k)];
      return record ? detail::wrapperOf(record->value().ptr(), c) : nullptr;
   };
   r.ops.set = [](Entity& e, void const* k, void const* v) {
      (static_cast<X&>(e).*Setter)(fromStored<K>(k), Ptr<T>(v ? entityFrom<T>(v) : nullptr));
   };
   r.ops.del = [](Entity& e, void const* k, bool c) {
      auto& x = static_cast<X&>(e);
      K const key = fromStored<K>(k);
      auto const* record = (x.*D::field)[key];
      Ptr<GenericIf> answer = record ? detail::wrapperOf(record->value().ptr(), c) : nullptr;  // made first
      Zef::remove(x, A, key);
      return answer;
   };
   r.ops.iterate = &detail::iterate<A, detail::Member::target>;
   return r;
}

// A look-up by key over other collections; it has no storage and counts nothing.
constexpr GenericRow view(AttrInfo const& a, char const* keyName, TypeFn keyType,
                          Ptr<GenericIf> (*get)(Entity& e, void const* key, bool isConst)) {
   GenericRow r = detail::blank(a.id, a.name, GenericKind::view, false);
   r.keyName = keyName;
   r.keyType = keyType;
   r.ops.get = get;
   return r;
}

// A read-only attribute answered by a hook of its own.
constexpr GenericRow computed(AttrInfo const& a, TypeFn valueType,
                              Ptr<GenericIf> (*get)(Entity& e, void const* key, bool isConst)) {
   GenericRow r = detail::blank(a.id, a.name, GenericKind::key, false);
   r.valueType = valueType;
   r.ops.get = get;
   return r;
}

}  // namespace Zef::rows
