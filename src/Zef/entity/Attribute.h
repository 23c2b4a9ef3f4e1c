#pragma once

// One declaration per attribute: its id, its name, where it is stored and the
// handler that announces it. The operations below are the only implementation
// of each kind of attribute operation; a model type's setters are one-line
// calls of them.

#include <type_traits>
#include <utility>

#include <Zef/core/HashMap.h>
#include <Zef/core/Ptr.h>
#include <Zef/core/Release.h>
#include <Zef/core/String.h>
#include <Zef/entity/Entity.h>

namespace Zef {

namespace detail {
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
   using Class = C;
   using Type = T;
};
template <auto F>
using FieldType = typename MemberOf<decltype(F)>::Type;
template <class P>
struct Pointee;
template <class T>
struct Pointee<Ptr<T>> {
   using Type = T;
};
}  // namespace detail

// Descriptors. Field is a pointer to the member that stores the attribute,
// Handler the reactor handler that announces it (nullptr for none).
struct AttrInfo {
   AttributeId id;
   char const* name;
};

template <auto Field, auto Handler>
struct Scalar : AttrInfo {
   using Type = detail::FieldType<Field>;
   static constexpr auto field = Field;
   static constexpr auto handler = Handler;
};

// Stored and counted on every call, never announced.
template <auto Field>
struct Flag : AttrInfo {
   using Type = detail::FieldType<Field>;
   static constexpr auto field = Field;
};

// A collection of child entities that the map holds: members M keyed by K.
template <auto Field, auto Handler>
struct Children : AttrInfo {
   using Map = detail::FieldType<Field>;
   using Member = typename Map::Member;
   using Key = typename Map::Key;
   static constexpr auto field = Field;
   static constexpr auto handler = Handler;
};

// A map of plain values (or of references) held in records.
template <auto Field, auto Handler>
struct ValueMap : AttrInfo {
   using Map = detail::FieldType<Field>;
   using Record = typename Map::Member;
   using Key = typename Map::Key;
   using Value = typename Record::Value;
   static constexpr auto field = Field;
   static constexpr auto handler = Handler;
};

// A collection of child entities, each wrapped in a record keyed by its name.
template <auto Field, auto Handler>
struct WrappedChildren : AttrInfo {
   using Map = detail::FieldType<Field>;
   using Record = typename Map::Member;
   using Member = typename Record::Entity;
   using Key = typename Map::Key;
   static constexpr auto field = Field;
   static constexpr auto handler = Handler;
};

// One child entity held in a field, identified by its name.
template <auto Field, auto Handler>
struct SingleChild : AttrInfo {
   using Member = typename detail::Pointee<detail::FieldType<Field>>::Type;
   static constexpr auto field = Field;
   static constexpr auto handler = Handler;
};

// The record of a value map: key, value and the chain link.
template <class K, class V>
class ValueRecord final : public HashMember {
public:
   using Key = K;
   using Value = V;
   ValueRecord(K key, V value) : key_(std::move(key)), value_(std::move(value)) {}
   K const& zefMapKey() const noexcept { return key_; }
   K const& key() const noexcept { return key_; }
   V const& value() const noexcept { return value_; }
   void valueIs(V v) { value_ = std::move(v); }
   // Stores v and answers the value it replaced.
   V valueExchange(V v) {
      std::swap(value_, v);
      return v;
   }

private:
   K key_;
   V value_;
};

// The record that wraps a child entity of a collection keyed by the child's name.
template <class E>
class EntityRecord final : public HashMember {
public:
   using Entity = E;
   explicit EntityRecord(Ptr<E> entity) : key_(entity->name()), entity_(std::move(entity)) {}
   Name const& zefMapKey() const noexcept { return key_; }
   Name const& key() const noexcept { return key_; }
   Ptr<E> const& entity() const noexcept { return entity_; }

private:
   Name key_;
   Ptr<E> entity_;
};

namespace detail {
template <class A, class E, class... Args>
void announce(E& e, A const& a, Args const&... args) {
   if constexpr (A::handler != nullptr) notify<A::handler>(e, a.id, args...);
}
// Before a change that is announced is stored: its announcement will allocate
// nothing, so that a failure to allocate leaves the change unmade.
template <class A, class E>
void prepare(E& e) {
   if constexpr (A::handler != nullptr) e.zefAnnouncementReserve();
}
// Whether a stored child is the one these construction arguments would make:
// its name, and what `zefMadeFrom` says of the other arguments. Both are read.
template <class M, class... X>
bool madeFrom(M& child, Name const& name, X const&... extra) {
   bool const sameName = child.name() == name;
   if constexpr (sizeof...(X) == 0) {
      return sameName;
   } else {
      bool const sameRest = child.zefMadeFrom(extra...);
      return sameName && sameRest;
   }
}
template <class P>
bool sameValue(P const& a, P const& b) {
   return a == b;
}
// The one way a member enters a collection of child entities: made, given its
// parent attribute id, inserted into the map (in a record of its own where the
// map keeps records), then given e as its parent. Counts and announces nothing.
template <class M, class Map, class E, class K, class... X>
Ptr<M> newMember(E& e, AttributeId id, Map& map, K const& key, X&&... extra) {
   Ptr<M> child = Zef::create<M>(key, std::forward<X>(extra)...);
   child->parentAttrIdIs(id);
   if constexpr (std::is_same_v<typename Map::Member, M>) {
      map.insert(child.ptr());
   } else {
      map.insert(Zef::create<typename Map::Member>(child).ptr());
   }
   child->parentIs(Ptr<Entity>(&e));
   return child;
}
}  // namespace detail

// ---- scalars ---------------------------------------------------------------

namespace detail {
template <class E, auto F, auto H, class V>
void storeScalar(E& e, Scalar<F, H> const& a, V&& v) {
   e.zefChangeCountInc();
   e.*F = std::forward<V>(v);
   announce(e, a);
}
// The same once the announcement's room is made: out of line, and taking
// the value by value, so that a set heard by few reactors keeps its operands
// in registers.
template <class E, auto F, auto H, class V>
[[gnu::noinline]] void storeScalarWithRoom(E& e, Scalar<F, H> const& a, V v) {
   e.zefAnnouncementReserve();
   storeScalar(e, a, std::move(v));
}
}  // namespace detail

// Stores v unless equal, then counts the change and announces it.
template <class E, auto F, auto H, class V>
void set(E& e, Scalar<F, H> const& a, V&& v) {
   auto& field = e.*F;
   if (detail::sameValue<std::remove_cvref_t<decltype(field)>>(field, v)) return;
   if constexpr (H != nullptr) {
      if (e.reactorCount() > announcementInlineReactors) [[unlikely]]
         return detail::storeScalarWithRoom<E, F, H, std::remove_cvref_t<V>>(e, a, std::forward<V>(v));
   }
   detail::storeScalar(e, a, std::forward<V>(v));
}

// Stores and counts, also when the value is unchanged; announces nothing.
template <class E, auto F, class V>
void set(E& e, Flag<F> const&, V v) {
   e.*F = v;
   e.zefChangeCountInc();
}

// Adds delta (wrapping), counts an access, announces a real change and answers
// the new value.
template <class E, auto F, auto H, class D>
auto add(E& e, Scalar<F, H> const& a, D delta) {
   detail::prepare<Scalar<F, H>>(e);
   e.zefAccessCountInc();
   auto& field = e.*F;
   auto const old = field;
   field = old + delta;
   auto const result = field;
   if (!(result == old)) detail::announce(e, a);
   return result;
}

// ---- child collections -----------------------------------------------------

// Creates a child, inserts it and attaches it; counts and announces nothing.
template <class E, auto F, auto H, class... X>
auto make(E& e, Children<F, H> const& a, typename Children<F, H>::Key const& key, X&&... extra) {
   return detail::newMember<typename Children<F, H>::Member>(e, a.id, e.*F, key, std::forward<X>(extra)...);
}

// The member with this key, made and announced when absent. Counts a change either way.
template <class E, auto F, auto H, class... X>
auto findOrCreate(E& e, Children<F, H> const& a, typename Children<F, H>::Key const& key, X&&... extra) {
   using M = typename Children<F, H>::Member;
   if (M* existing = (e.*F)[key]) {
      e.zefChangeCountInc();
      return ValidPtr<M>(existing);
   }
   detail::prepare<Children<F, H>>(e);
   Ptr<M> child = make(e, a, key, std::forward<X>(extra)...);
   e.zefChangeCountInc();
   detail::announce(e, a, key);
   return ValidPtr<M>(std::move(child));
}

// Stores under its own key a child of this collection's type that was made
// apart from e and stands in none (one that a mirror held outside its tree,
// or a new one whose answer is made before it is stored), attaches it,
// counts and announces. The key must be free. A failure to make the
// announcement's room or to store it changes nothing.
template <class E, auto F, auto H>
void adopt(E& e, Children<F, H> const& a, Ptr<typename Children<F, H>::Member> const& child) {
   detail::prepare<Children<F, H>>(e);
   child->parentAttrIdIs(a.id);
   (e.*F).insert(child.ptr());
   child->parentIs(Ptr<Entity>(&e));
   e.zefChangeCountInc();
   detail::announce(e, a, child->zefMapKey());
}

// Detaches and answers the member, or null when absent.
template <class E, auto F, auto H>
auto remove(E& e, Children<F, H> const& a, typename Children<F, H>::Key const& key) {
   using M = typename Children<F, H>::Member;
   Ptr<M> child((e.*F)[key]);
   if (!child) return child;
   detail::prepare<Children<F, H>>(e);
   (e.*F).remove(child.ptr());
   e.zefChangeCountInc();
   child->parentIs(nullptr);
   detail::announce(e, a, child->zefMapKey());
   return child;
}

// Removes the member an iterator stands on; null when it stands on none or
// its member has already left the map.
template <class E, auto F, auto H>
auto remove(E& e, Children<F, H> const& a, typename Children<F, H>::Map::Iterator& it) {
   using M = typename Children<F, H>::Member;
   if (!it || (e.*F)[it->zefMapKey()] != it.ptr()) return Ptr<M>();
   return remove(e, a, it->zefMapKey());
}

template <class E, auto F, auto H>
void removeAll(E& e, Children<F, H> const& a) {
   for (auto it = (e.*F).iterator(); it; it.advance()) remove(e, a, it);
}

template <class E, auto F, auto H>
auto lookup(E& e, Children<F, H> const&, typename Children<F, H>::Key const& key) {
   using M = typename Children<F, H>::Member;
   if constexpr (!std::is_const_v<E>) e.zefAccessCountInc();
   return Ptr<M>((e.*F)[key]);
}

template <class E, class A>
void notifyMember(E& e, A const& a, typename A::Key const& key) {
   detail::announce(e, a, key);
}

// ---- value maps ------------------------------------------------------------

template <class E, auto F, auto H>
auto make(E& e, ValueMap<F, H> const&, typename ValueMap<F, H>::Key key,
          typename ValueMap<F, H>::Value value) {
   auto record = Zef::create<typename ValueMap<F, H>::Record>(std::move(key), std::move(value));
   (e.*F).insert(record.ptr());
   return record;
}

// Stores the value under the key unless it is there already; counts and announces a change.
template <class E, auto F, auto H>
void set(E& e, ValueMap<F, H> const& a, typename ValueMap<F, H>::Key key,
         typename ValueMap<F, H>::Value value) {
   Ptr<typename ValueMap<F, H>::Record> record((e.*F)[key]);
   if (record && detail::sameValue(record->value(), value)) return;
   detail::prepare<ValueMap<F, H>>(e);
   if (record) {
      // The value replaced lives until the change is announced.
      value = record->valueExchange(std::move(value));
   } else {
      record = make(e, a, key, std::move(value));
   }
   e.zefChangeCountInc();
   detail::announce(e, a, key);
}

// Removes the key and answers its value; the empty value when absent.
template <class E, auto F, auto H>
auto remove(E& e, ValueMap<F, H> const& a, typename ValueMap<F, H>::Key const& key) {
   using V = typename ValueMap<F, H>::Value;
   Ptr<typename ValueMap<F, H>::Record> record((e.*F)[key]);
   if (!record) return V();
   detail::prepare<ValueMap<F, H>>(e);
   (e.*F).remove(record.ptr());
   e.zefChangeCountInc();
   detail::announce(e, a, record->key());
   return V(record->value());
}

template <class E, auto F, auto H>
auto remove(E& e, ValueMap<F, H> const& a, typename ValueMap<F, H>::Map::Iterator& it) {
   using V = typename ValueMap<F, H>::Value;
   if (!it || (e.*F)[it->key()] != it.ptr()) return V();
   return remove(e, a, it->key());
}

template <class E, auto F, auto H>
void removeAll(E& e, ValueMap<F, H> const& a) {
   for (auto it = (e.*F).iterator(); it; it.advance()) remove(e, a, it);
}

// The value stored under the key, or the empty value.
template <class E, auto F, auto H>
auto lookup(E& e, ValueMap<F, H> const&, typename ValueMap<F, H>::Key const& key) {
   using V = typename ValueMap<F, H>::Value;
   if constexpr (!std::is_const_v<E>) e.zefAccessCountInc();
   auto* record = (e.*F)[key];
   return record ? V(record->value()) : V();
}

// ---- wrapped child collections ---------------------------------------------

// Creates a child, inserts it in a record of its own and attaches it; counts
// and announces nothing.
template <class E, auto F, auto H, class... X>
auto make(E& e, WrappedChildren<F, H> const& a, Name const& name, X&&... extra) {
   return detail::newMember<typename WrappedChildren<F, H>::Member>(e, a.id, e.*F, name,
                                                                    std::forward<X>(extra)...);
}

// The child with this name, made, wrapped and announced when absent. Counts a change either way.
template <class E, auto F, auto H, class... X>
auto findOrCreate(E& e, WrappedChildren<F, H> const& a, Name const& name, X&&... extra) {
   using A = WrappedChildren<F, H>;
   using M = typename A::Member;
   if (auto* record = (e.*F)[name]) {
      e.zefChangeCountInc();
      return ValidPtr<M>(record->entity());
   }
   detail::prepare<A>(e);
   Ptr<M> child = make(e, a, name, std::forward<X>(extra)...);
   e.zefChangeCountInc();
   detail::announce(e, a, name);
   return ValidPtr<M>(std::move(child));
}

// As for a collection of children: the child is wrapped in a record of its own.
template <class E, auto F, auto H>
void adopt(E& e, WrappedChildren<F, H> const& a, Ptr<typename WrappedChildren<F, H>::Member> const& child) {
   detail::prepare<WrappedChildren<F, H>>(e);
   child->parentAttrIdIs(a.id);
   (e.*F).insert(Zef::create<typename WrappedChildren<F, H>::Record>(child).ptr());
   child->parentIs(Ptr<Entity>(&e));
   e.zefChangeCountInc();
   detail::announce(e, a, child->name());
}

template <class E, auto F, auto H>
auto remove(E& e, WrappedChildren<F, H> const& a, Name const& name) {
   using M = typename WrappedChildren<F, H>::Member;
   Ptr<typename WrappedChildren<F, H>::Record> record((e.*F)[name]);
   if (!record) return Ptr<M>();
   detail::prepare<WrappedChildren<F, H>>(e);
   (e.*F).remove(record.ptr());
   e.zefChangeCountInc();
   Ptr<M> child = record->entity();
   child->parentIs(nullptr);
   detail::announce(e, a, record->key());
   return child;
}

template <class E, auto F, auto H>
auto remove(E& e, WrappedChildren<F, H> const& a, typename WrappedChildren<F, H>::Map::Iterator& it) {
   using M = typename WrappedChildren<F, H>::Member;
   if (!it || (e.*F)[it->key()] != it.ptr()) return Ptr<M>();
   return remove(e, a, it->key());
}

template <class E, auto F, auto H>
void removeAll(E& e, WrappedChildren<F, H> const& a) {
   for (auto it = (e.*F).iterator(); it; it.advance()) remove(e, a, it);
}

template <class E, auto F, auto H>
auto lookup(E& e, WrappedChildren<F, H> const&, Name const& name) {
   using M = typename WrappedChildren<F, H>::Member;
   if constexpr (!std::is_const_v<E>) e.zefAccessCountInc();
   auto* record = (e.*F)[name];
   return record ? Ptr<M>(record->entity()) : Ptr<M>();
}

// ---- single children -------------------------------------------------------

namespace detail {
// A new single child attached to e: it names e as its parent under a's id.
template <class A, class E, class... X>
auto attachedChild(E& e, A const& a, Name const& name, X&&... extra) {
   Ptr<typename A::Member> child = Zef::create<typename A::Member>(name, std::forward<X>(extra)...);
   child->parentAttrIdIs(a.id);
   child->parentIs(Ptr<Entity>(&e));
   return child;
}
}  // namespace detail

// Makes a child attached to e but not stored; should e die first, the child's
// parent becomes null.
template <class E, auto F, auto H, class... X>
auto make(E& e, SingleChild<F, H> const& a, Name const& name, X&&... extra) {
   return detail::attachedChild(e, a, name, std::forward<X>(extra)...);
}

// Stores a child that make() made for e: detaches the stored one, if any,
// stores the new one, counts and announces. Only the announcement's room can
// fail to be made, and that before anything is changed.
template <class E, auto F, auto H>
auto store(E& e, SingleChild<F, H> const& a, Ptr<typename SingleChild<F, H>::Member> child) {
   using M = typename SingleChild<F, H>::Member;
   detail::prepare<SingleChild<F, H>>(e);
   auto& field = e.*F;
   if (field) {
      e.zefChangeCountInc();
      field->parentIs(nullptr);
   }
   field = child;
   e.zefChangeCountInc();
   detail::announce(e, a);
   return ValidPtr<M>(std::move(child));
}

// Stores a child that was made apart from e and is attached to nothing (one
// that a mirror held outside its tree) in the old one's place, as store() does.
template <class E, auto F, auto H>
auto adopt(E& e, SingleChild<F, H> const& a, Ptr<typename SingleChild<F, H>::Member> child) {
   child->parentAttrIdIs(a.id);
   child->parentIs(Ptr<Entity>(&e));
   return store(e, a, std::move(child));
}

// Keeps a stored child made from these arguments (counting a change);
// otherwise makes a new child, and only then stores it in the old one's place.
// A failure to make the new child changes nothing.
template <class E, auto F, auto H, class... X>
auto set(E& e, SingleChild<F, H> const& a, Name const& name, X&&... extra) {
   using M = typename SingleChild<F, H>::Member;
   auto& field = e.*F;
   if (field && detail::madeFrom(*field, name, extra...)) {
      e.zefChangeCountInc();
      return ValidPtr<M>(field);
   }
   return store(e, a, make(e, a, name, std::forward<X>(extra)...));
}

template <class E, auto F, auto H>
auto remove(E& e, SingleChild<F, H> const& a) {
   auto& field = e.*F;
   if (field) detail::prepare<SingleChild<F, H>>(e);
   auto old = std::move(field);
   field = nullptr;
   if (!old) return old;
   e.zefChangeCountInc();
   old->parentIs(nullptr);
   detail::announce(e, a);
   return old;
}

}  // namespace Zef
