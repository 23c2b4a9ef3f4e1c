#pragma once

// The rows of a stream table: one per streamed attribute, made from the
// attribute's one declaration (its X::Attr descriptor). A row knows how its
// attribute travels; the adapter (Adapter.cpp) decides when.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <Zef/attrlog/Codec.h>
#include <Zef/attrlog/Wire.h>
#include <Zef/core/Exception.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>
#include <Zef/type/Text.h>

namespace Zef::NboAttrLog {

// What a row may ask of the sending side.
class Sender {
public:
   explicit Sender(Writer& w) : w(w) {}
   Writer& w;
   // The id under which the peer knows the target (0 for none), or nothing
   // when the target is not announced yet and the attribute must wait.
   virtual std::optional<EntityId> reference(Entity const* target) = 0;
   // Announces a child in the message being written and writes its id, the
   // last field of the message; the child's adapter then owes the peer all of
   // the child's attributes. A child announced anew under a new id (its
   // parent went out again under a new id) is followed by the id it replaces.
   void childIds(Entity& c) {
      EntityId replaces = 0;
      w.u64(child(c, replaces));
      if (replaces != 0) w.u64(replaces);
   }
   // As reference(), for an entity that `child`'s constructor arguments name:
   // 0 when the target can reach the peer only after the child itself, so
   // that the child's message would wait for ever.
   virtual std::optional<EntityId> argument(Entity const* target, Entity const& child) = 0;

protected:
   ~Sender() = default;
   // The child's id; `replaces` receives the id the peer knew it under
   // before, when it is announced anew.
   virtual EntityId child(Entity& child, EntityId& replaces) = 0;
};

// What a row may ask of the receiving side.
class Receiver {
public:
   explicit Receiver(Reader& r) : r(r) {}
   Reader& r;
   // The entity that id names on this link; 0 gives null. An id that names
   // nothing ends the link.
   virtual Ptr<Entity> entity(EntityId id) = 0;
   // As entity(), for an entity that a child's constructor arguments name:
   // one that this end no longer has gives null, and argumentsGone() turns
   // true for the message (the child is kept, or made for none).
   virtual Ptr<Entity> argument(EntityId id) = 0;
   virtual bool argumentsGone() const noexcept = 0;
   // Whether `child` is known on this link under another id than `id`, or was
   // until its death notice: the peer's member is another entity then.
   virtual bool replaced(Entity& child, EntityId id) = 0;
   // Refuses, before anything changes, an id for the child at a key that
   // breaks the id rules; `existing` is the member there now, if any.
   virtual void checkChild(EntityId id, Entity const* existing) = 0;
   // The child that the next announcement makes is the peer's, under `id`:
   // it is bound as soon as it is announced, before any other reactor hears.
   virtual void expectChild(EntityId id) = 0;
   // Binds a received child to the id its sender gave it (if the
   // announcement has not already).
   virtual void bind(Entity& child, EntityId id) = 0;
   // The next announcement of the attribute being applied is its own echo
   // again: a row that applies one message as two changes calls this between them.
   virtual void rearm() = 0;
   // A member message is about to be applied (present is false for a
   // removal); false when it must not be: the row then leaves the member as it
   // is. `key` lives until the row's apply() returns.
   virtual bool member(std::string const& key, bool present) = 0;
   // The entity that a child's message puts at its key when this end holds it
   // already, outside its tree or at that key: the one it made when it passed
   // over the peer's member announcing `id`, or its copy of the entity that
   // the sender knew under `replaces` before it announced it anew. Null for
   // none; `owner` is the entity whose attribute holds the key.
   virtual Entity* held(EntityId id, EntityId replaces, Entity const& owner) = 0;
   // A member or single child that this end passes over (its own write of it
   // is unheard) still announces the peer's child: true when it is to be bound
   // by bindPassedOver(), so that the peer's later messages and references for
   // that id apply. The entity bound is the one this end holds for the message
   // (held(), `held` true), which stays where it stands, or else one made
   // outside the tree, while the bound on the peer's unnamed entities has room.
   virtual bool makesPassedOver(EntityId id, bool held) = 0;
   virtual void bindPassedOver(Entity& child, EntityId id) = 0;

protected:
   ~Receiver() = default;
};

// The constructor arguments of a child beyond its key: none, unless a type says so.
template <class M>
struct ExtraArgs {
   static std::tuple<> of(M&) { return {}; }
   static void write(Writer&, M&) {}
   static std::tuple<> read(Reader&) { return {}; }
};

// The constructor arguments of a single child that name other entities. They
// travel after the other arguments, as the ids the peer knows the targets by:
// a write whose target is not announced yet answers false and waits. None,
// unless a type says so.
template <class M>
struct EntityArgs {
   static bool write(Sender&, M&) { return true; }
   static std::tuple<> read(Receiver&) { return {}; }
   // The entity the arguments name, if any.
   static Entity const* target(M&) { return nullptr; }
};

// A walk over a collection's members in iteration order, resumable at any
// time: members added or removed meanwhile do not upset it. It holds the
// member it last answered, and must not outlive the collection's entity.
class Cursor {
public:
   virtual ~Cursor() = default;
   // The key of the next member, or nothing at the end.
   virtual std::optional<std::string> next() = 0;
};

// Told of each entity that an attribute holds counted, once for each
// reference it holds on it. The rows call it as they walk, and allocate
// nothing for it.
class Holding {
public:
   virtual void operator()(Entity* held) = 0;

protected:
   ~Holding() = default;
};

class ZEF_EXPORT Row {
public:
   // A collection's members travel one by one and in transfers; a text
   // travels whole or in pieces.
   enum class Kind : std::uint8_t { single, collection, text };
   Row(AttributeId id, char const* name, Kind kind = Kind::single) noexcept
       : id_(id), name_(name), kind_(kind) {}
   AttributeId id() const noexcept { return id_; }
   char const* name() const noexcept { return name_; }

   bool collection() const noexcept { return kind_ == Kind::collection; }
   // Whether a negative id names a removal: of a member, or of a single child.
   virtual bool removable() const noexcept { return collection(); }
   // A text attribute answers its value, any other null; the adapter sends
   // long ones in pieces.
   String8 const* text(Entity& e) const { return kind_ == Kind::text ? textOf(e) : nullptr; }
   virtual void applyText(Entity&, String8) const {}

   // Writes the attribute id and value of a whole attribute. Answers false,
   // having written nothing that counts, when it must wait for a reference.
   virtual bool write(Entity& e, Sender& s) const = 0;
   // Applies a received message; `id` is negative for a removal.
   virtual void apply(Entity& e, AttributeId id, Receiver& r) const = 0;
   // A message of a whole attribute that this end passes over: a child that
   // it announces is still made, outside the tree (Receiver::makesPassedOver).
   virtual void passOver(Entity&, AttributeId, Receiver&) const {}

   // Collections: keys as bytes, so that dirty state and bookmarks are untyped.
   virtual std::string keyOf(void const*) const { return {}; }
   // The text form of a key held as bytes, as a path names the member.
   virtual std::string keyText(std::string_view) const { return {}; }
   // The member message for the key: the member when present, its removal when not.
   virtual bool writeMember(Entity&, std::string_view, Sender&) const { return true; }
   // A walk over the members, from the first.
   virtual std::unique_ptr<Cursor> cursor(Entity&) const { return nullptr; }
   // Removes the member of the key, announcing it; nothing when absent.
   virtual void removeMember(Entity&, std::string_view) const {}
   // Whether a member of the key, as it travels, is present.
   virtual bool hasMember(Entity&, std::string_view) const { return false; }
   // A map whose values may travel in pieces answers, for a member whose
   // value is too long to travel whole, the bytes its pieces carry; nothing
   // when the member is absent or travels whole.
   virtual bool pieced() const noexcept { return false; }
   virtual std::optional<String8> memberPieces(Entity&, std::string_view) const { return std::nullopt; }
   // Applies a member whose value arrived in pieces; the key's range checks apply.
   virtual void applyMemberPieces(Entity&, std::string_view, String8) const {}

   // Whether `child` is stored in this attribute of `owner` (a made child can
   // be attached without being stored). For a collection, `key` receives the
   // member's key.
   virtual bool holds(Entity&, Entity const&, std::string&) const { return false; }
   // The same, without the key: it allocates nothing.
   virtual bool stores(Entity&, Entity const&) const { return false; }
   // A child row: removes `child` if this attribute of `owner` stores it,
   // announcing it; whether it did.
   virtual bool letGo(Entity&, Entity const&) const { return false; }
   // A child row: the child stored under the typed key of an announcement
   // (none for a single child), or null.
   virtual Entity* child(Entity&, void const*) const { return nullptr; }
   // A collection: how many members it has.
   virtual std::size_t members(Entity&) const { return 0; }
   // An empty text, or a collection with no member.
   bool empty(Entity& e) const {
      if (collection()) return members(e) == 0;
      String8 const* t = text(e);
      return t && t->empty();
   }
   // A single child row: the entity that its child's constructor arguments
   // name, which the peer must know before the child can be made there.
   virtual Entity const* madeFor(Entity&) const { return nullptr; }
   // A reference row: drops what it holds, announcing it.
   virtual void clearReferences(Entity&) const {}
   // The entity that the attribute (`key` empty) or the member of `key`
   // names, as a reference or as a child's constructor argument; null for none.
   virtual Entity const* target(Entity&, std::string_view) const { return nullptr; }
   // Tells `out` of the entities that this attribute of `e` holds counted,
   // once for each reference it holds on them: its target, members, child or
   // the entities its values name. An attribute that holds none tells nothing.
   virtual void held(Entity&, Holding&) const {}

protected:
   ~Row() = default;
   // The value of a row of Kind::text.
   virtual String8 const* textOf(Entity&) const { return nullptr; }

private:
   AttributeId id_;
   char const* name_;
   Kind kind_;
};

namespace detail {

template <class A>
using Owner = typename Zef::detail::MemberOf<std::remove_cv_t<decltype(A::field)>>::Class;

template <class A>
Owner<A>& owner(Entity& e) {
   return static_cast<Owner<A>&>(e);
}

// Reads a reference and checks the target's type; a constructor argument
// (`argument`) may name what this end no longer has.
template <class X>
Ptr<X> readReference(Receiver& r, bool argument = false) {
   EntityId const id = r.r.u64();
   if (id == 0) return nullptr;
   Ptr<Entity> any = argument ? r.argument(id) : r.entity(id);
   if (!any) return nullptr;
   X* x = dynamic_cast<X*>(any.ptr());
   if (!x) throw AttrLogEntityException("Entity is the wrong type");
   return Ptr<X>(x);
}

// Receives a child: the id is checked before anything changes; a present
// child that is bound to another id, was reported dead, or was made from
// other arguments is removed and made anew; the child made is bound to the id.
template <class Remove, class Make>
void receiveChild(Receiver& r, EntityId childId, Entity* existing, bool sameArgs, Remove remove, Make make) {
   Ptr<Entity> const held(existing);
   r.checkChild(childId, existing);
   if (existing && (!sameArgs || r.replaced(*existing, childId))) {
      remove();
      r.rearm();
   }
   r.expectChild(childId);
   Ptr<Entity> const child = make();
   r.bind(*child, childId);
}

// The ids that end a child's message: the child's, then, from a sender that
// announces it anew, the id it replaces (0 when the message ends before).
struct ChildIds {
   EntityId id;
   EntityId replaces;
};
inline ChildIds readChildIds(Reader& r) {
   EntityId const id = r.u64();
   return {id, r.left() >= sizeof(EntityId) ? r.u64() : EntityId{0}};
}

// A child made from its arguments apart from any parent.
template <class M, class... X>
Ptr<Entity> apart(AttributeId attribute, X const&... args) {
   Ptr<M> child = Zef::create<M>(args...);
   child->parentAttrIdIs(attribute);
   return child;
}

// A child announced by a message this end passes over, bound to its id when
// the receiver says so: the entity this end holds for the message, as a
// member it applied would put at the key (its copy of the entity announced
// anew, above all, which stays one entity at both ends), or else one made
// outside the tree.
template <class M, class Make>
void passOverChild(Receiver& r, ChildIds ids, Entity& owner, Make make) {
   M* const held = dynamic_cast<M*>(r.held(ids.id, ids.replaces, owner));
   if (!r.makesPassedOver(ids.id, held != nullptr)) return;
   Ptr<Entity> const child = held ? Ptr<Entity>(held) : make();
   r.bindPassedOver(*child, ids.id);
}

// Puts at the key the entity this end holds for the message (Receiver::held):
// kept when it stands there already, otherwise stored (`store`) in the place
// of what does (`remove`), when it is attached to nothing and `matches` its
// arguments; then bound to the id. False when there is none to put there.
template <class M, class Matches, class Remove, class Store>
bool adoptHeld(Receiver& r, ChildIds ids, Entity& owner, M* existing, Matches matches, Remove remove,
               Store store) {
   M* const held = dynamic_cast<M*>(r.held(ids.id, ids.replaces, owner));
   if (!held || (held != existing && (held->parent() || !matches(*held)))) return false;
   Ptr<M> const keep(held);
   r.checkChild(ids.id, held);
   if (held != existing) {
      if (existing) {
         remove();
         r.rearm();
      }
      store(keep);
   }
   r.bind(*held, ids.id);
   return true;
}

// A key's text form: a name as it is, a number in decimal, any other key as
// its type writes it.
template <class K>
std::string keyText(K const& key) {
   if constexpr (std::is_base_of_v<StringN, K>) {
      return std::string(key.view());
   } else if constexpr (std::is_integral_v<K>) {
      return std::string(valueToStrep(static_cast<unsigned long long>(key)).view());
   } else {
      return std::string(valueToStrep(key).view());
   }
}

// Receives a single child: the id is checked before anything changes; the
// present child is kept (`keep`) when it is made from these arguments and
// known under this id or not at all. Otherwise a new child is made and bound
// before it takes the old one's place (`store`), so that a failure on the way
// (an allocation, say) leaves the tree as it was.
template <class Keep, class Make, class Store>
void receiveSingleChild(Receiver& r, EntityId childId, Entity* existing, bool sameArgs, Keep keep, Make make,
                        Store store) {
   Ptr<Entity> const held(existing);
   r.checkChild(childId, existing);
   if (existing && sameArgs && !r.replaced(*existing, childId)) {
      r.expectChild(childId);
      keep();
      r.bind(*existing, childId);
      return;
   }
   auto child = make();
   r.bind(*child, childId);
   store(std::move(child));
}

template <class T>
struct IsPtr : std::false_type {};
template <class T>
struct IsPtr<Ptr<T>> : std::true_type {
   using Type = T;
};

}  // namespace detail

// How a value map's value travels. A value whose type has a codec is written
// as it is; a value that names entities needs the link, and a write that must
// wait for a target answers false.
template <class V>
struct MemberValue {
   static constexpr bool holdsReferences = false;
   static bool write(Sender& s, V const& v) {
      Codec<V>::write(s.w, v);
      return true;
   }
   static V read(Receiver& r) { return Codec<V>::read(r.r); }
};
// A reference: the id under which the peer knows the target.
template <class X>
struct MemberValue<Ptr<X>> {
   static constexpr bool holdsReferences = true;
   static bool write(Sender& s, Ptr<X> const& v) {
      std::optional<EntityId> target = s.reference(v.ptr());
      if (!target) return false;
      s.w.u64(*target);
      return true;
   }
   static Ptr<X> read(Receiver& r) { return detail::readReference<X>(r); }
   static Entity* target(Ptr<X> const& v) noexcept { return v.ptr(); }
};

// How a value map's value travels when it is too long to travel whole after
// a key of `keyBytes` bytes: bytes() answers what its pieces carry, and from()
// makes the value again from them. Not at all, unless a type says so.
template <class V>
struct PiecedValue {
   static constexpr bool pieced = false;
};
// A text longer than pieceFor(keyBytes) travels in pieces of itself.
template <>
struct PiecedValue<String8> {
   static constexpr bool pieced = true;
   static std::optional<String8> bytes(String8 const& v, std::size_t keyBytes) {
      if (v.length() <= pieceFor(keyBytes)) return std::nullopt;
      return v;
   }
   static String8 from(String8 bytes) { return bytes; }
};

namespace detail {

// A cursor over a map of members whose key `keyOf` answers.
template <class Map, class KeyOf>
class MapCursor final : public Cursor {
public:
   MapCursor(Map const& map, KeyOf keyOf) : map_(map), keyOf_(keyOf) {}
   std::optional<std::string> next() override {
      if (started_) {
         it_.advance();
      } else {
         it_ = map_.iterator();
         started_ = true;
      }
      if (!it_) return std::nullopt;
      return encodeKey<typename Map::Key>(keyOf_(*it_));
   }

private:
   Map const& map_;
   KeyOf keyOf_;
   typename Map::Iterator it_;
   bool started_ = false;
};

template <class Map, class KeyOf>
std::unique_ptr<Cursor> cursorOver(Map const& map, KeyOf keyOf) {
   return std::make_unique<MapCursor<Map, KeyOf>>(map, keyOf);
}

template <class Map>
bool holdsKey(Map const& map, std::string_view keyBytes) {
   return map[decodeKey<typename Map::Key>(keyBytes)] != nullptr;
}

}  // namespace detail

// A scalar: one value of a type with a codec.
template <class A>
class ScalarRow final : public Row {
public:
   using T = typename A::Type;
   explicit ScalarRow(A const& a) : Row(a.id, a.name), a_(a) {}
   bool write(Entity& e, Sender& s) const override {
      s.w.i32(id());
      Codec<T>::write(s.w, detail::owner<A>(e).*A::field);
      return true;
   }
   void apply(Entity& e, AttributeId, Receiver& r) const override {
      Zef::set(detail::owner<A>(e), a_, Codec<T>::read(r.r));
   }

private:
   A a_;
};

// A text attribute: whole when short, in pieces when long.
template <class A>
class TextRow final : public Row {
public:
   explicit TextRow(A const& a) : Row(a.id, a.name, Kind::text), a_(a) {}
   void applyText(Entity& e, String8 v) const override { Zef::set(detail::owner<A>(e), a_, std::move(v)); }
   bool write(Entity& e, Sender& s) const override {
      s.w.i32(id());
      s.w.text((detail::owner<A>(e).*A::field).view());
      return true;
   }
   void apply(Entity& e, AttributeId, Receiver& r) const override {
      Zef::set(detail::owner<A>(e), a_, String8(r.r.text(pieceSize)));
   }

private:
   String8 const* textOf(Entity& e) const override { return &(detail::owner<A>(e).*A::field); }
   A a_;
};

// A counted reference to another entity, sent as the id the peer knows it by.
template <class A>
class ReferenceRow final : public Row {
public:
   using X = typename detail::IsPtr<typename A::Type>::Type;
   explicit ReferenceRow(A const& a) : Row(a.id, a.name), a_(a) {}
   bool write(Entity& e, Sender& s) const override {
      std::optional<EntityId> target = s.reference((detail::owner<A>(e).*A::field).ptr());
      if (!target) return false;
      s.w.i32(id());
      s.w.u64(*target);
      return true;
   }
   void apply(Entity& e, AttributeId, Receiver& r) const override {
      Zef::set(detail::owner<A>(e), a_, detail::readReference<X>(r));
   }
   void clearReferences(Entity& e) const override { Zef::set(detail::owner<A>(e), a_, Ptr<X>()); }
   Entity const* target(Entity& e, std::string_view) const override {
      return (detail::owner<A>(e).*A::field).ptr();
   }
   void held(Entity& e, Holding& out) const override {
      if (X* target = (detail::owner<A>(e).*A::field).ptr()) out(target);
   }

private:
   A a_;
};

// A collection of child entities keyed by K; a member travels as its key and
// the child's id, a removal as the negative id and the key.
template <class A>
class ChildrenRow final : public Row {
public:
   using K = typename A::Key;
   using M = typename A::Member;
   explicit ChildrenRow(A const& a) : Row(a.id, a.name, Kind::collection), a_(a) {}
   std::string keyOf(void const* key) const override { return encodeKey<K>(*static_cast<K const*>(key)); }
   std::string keyText(std::string_view bytes) const override { return detail::keyText(decodeKey<K>(bytes)); }
   bool write(Entity&, Sender&) const override { return true; }
   bool writeMember(Entity& e, std::string_view keyBytes, Sender& s) const override {
      K const key = decodeKey<K>(keyBytes);
      M* member = (detail::owner<A>(e).*A::field)[key];
      s.w.i32(member ? id() : -id());
      Codec<K>::write(s.w, key);
      if (member) s.childIds(*member);
      return true;
   }
   void apply(Entity& e, AttributeId id, Receiver& r) const override {
      auto& owner = detail::owner<A>(e);
      K const key = Codec<K>::read(r.r);
      std::string const keyBytes = encodeKey<K>(key);  // lives while the member is applied
      bool const applies = r.member(keyBytes, id > 0);
      if (id < 0) {
         if (applies) Zef::remove(owner, a_, key);
         return;
      }
      detail::ChildIds const ids = detail::readChildIds(r.r);
      if (!applies)
         return detail::passOverChild<M>(r, ids, owner, [&] { return detail::apart<M>(a_.id, key); });
      M* const existing = (owner.*A::field)[key];
      auto remove = [&] { Zef::remove(owner, a_, key); };
      if (detail::adoptHeld<M>(
              r, ids, owner, existing, [&](M const& m) { return m.zefMapKey() == key; }, remove,
              [&](Ptr<M> const& m) { Zef::adopt(owner, a_, m); })) {
         return;
      }
      detail::receiveChild(r, ids.id, existing, true, remove,
                           [&] { return Ptr<Entity>(Zef::findOrCreate(owner, a_, key)); });
   }
   Entity* child(Entity& e, void const* key) const override {
      return key ? (detail::owner<A>(e).*A::field)[*static_cast<K const*>(key)] : nullptr;
   }
   std::size_t members(Entity& e) const override { return (detail::owner<A>(e).*A::field).size(); }
   std::unique_ptr<Cursor> cursor(Entity& e) const override {
      return detail::cursorOver(detail::owner<A>(e).*A::field,
                                [](M const& m) -> K const& { return m.zefMapKey(); });
   }
   void removeMember(Entity& e, std::string_view key) const override {
      Zef::remove(detail::owner<A>(e), a_, decodeKey<K>(key));
   }
   bool hasMember(Entity& e, std::string_view key) const override {
      return detail::holdsKey(detail::owner<A>(e).*A::field, key);
   }
   bool holds(Entity& e, Entity const& child, std::string& key) const override {
      auto const* m = dynamic_cast<M const*>(&child);
      if (!m || (detail::owner<A>(e).*A::field)[m->zefMapKey()] != m) return false;
      key = encodeKey<K>(m->zefMapKey());
      return true;
   }
   bool stores(Entity& e, Entity const& child) const override {
      auto const* m = dynamic_cast<M const*>(&child);
      return m && (detail::owner<A>(e).*A::field)[m->zefMapKey()] == m;
   }
   bool letGo(Entity& e, Entity const& child) const override {
      if (!stores(e, child)) return false;
      Zef::remove(detail::owner<A>(e), a_, static_cast<M const&>(child).zefMapKey());
      return true;
   }
   void held(Entity& e, Holding& out) const override {
      for (auto it = (detail::owner<A>(e).*A::field).iterator(); it; it.advance()) out(it.ptr());
   }

private:
   A a_;
};

// A map of values (or of references) held in records.
template <class A>
class ValueMapRow final : public Row {
public:
   using K = typename A::Key;
   using V = typename A::Value;
   explicit ValueMapRow(A const& a) : Row(a.id, a.name, Kind::collection), a_(a) {}
   std::string keyOf(void const* key) const override { return encodeKey<K>(*static_cast<K const*>(key)); }
   bool write(Entity&, Sender&) const override { return true; }
   bool writeMember(Entity& e, std::string_view keyBytes, Sender& s) const override {
      K const key = decodeKey<K>(keyBytes);
      auto* record = (detail::owner<A>(e).*A::field)[key];
      s.w.i32(record ? id() : -id());
      Codec<K>::write(s.w, key);
      // A value that waits for a target leaves the frame unwritten.
      return !record || MemberValue<V>::write(s, record->value());
   }
   void apply(Entity& e, AttributeId id, Receiver& r) const override {
      auto& owner = detail::owner<A>(e);
      K key = Codec<K>::read(r.r);
      std::string const keyBytes = encodeKey<K>(key);
      if (!r.member(keyBytes, id > 0)) return;
      if (id < 0) {
         Zef::remove(owner, a_, key);
         return;
      }
      if constexpr (std::is_same_v<V, String8>) {
         // A text sent whole is at most one piece of its key; a longer one travels in pieces.
         Zef::set(owner, a_, std::move(key), String8(r.r.text(pieceFor(keyBytes.size()))));
      } else {
         Zef::set(owner, a_, std::move(key), MemberValue<V>::read(r));
      }
   }
   std::unique_ptr<Cursor> cursor(Entity& e) const override {
      using Record = typename A::Record;
      return detail::cursorOver(detail::owner<A>(e).*A::field,
                                [](Record const& m) -> K const& { return m.key(); });
   }
   void removeMember(Entity& e, std::string_view key) const override {
      Zef::remove(detail::owner<A>(e), a_, decodeKey<K>(key));
   }
   bool hasMember(Entity& e, std::string_view key) const override {
      return detail::holdsKey(detail::owner<A>(e).*A::field, key);
   }
   std::size_t members(Entity& e) const override { return (detail::owner<A>(e).*A::field).size(); }
   void clearReferences(Entity& e) const override {
      if constexpr (MemberValue<V>::holdsReferences) Zef::removeAll(detail::owner<A>(e), a_);
   }
   Entity const* target(Entity& e, std::string_view key) const override {
      if constexpr (MemberValue<V>::holdsReferences) {
         if (auto* record = (detail::owner<A>(e).*A::field)[decodeKey<K>(key)])
            return MemberValue<V>::target(record->value());
      }
      return nullptr;
   }
   void held(Entity& e, Holding& out) const override {
      if constexpr (MemberValue<V>::holdsReferences) {
         for (auto it = (detail::owner<A>(e).*A::field).iterator(); it; it.advance())
            if (Entity* target = MemberValue<V>::target(it->value())) out(target);
      }
   }
   bool pieced() const noexcept override { return PiecedValue<V>::pieced; }
   std::optional<String8> memberPieces(Entity& e, std::string_view key) const override {
      if constexpr (PiecedValue<V>::pieced) {
         auto* record = (detail::owner<A>(e).*A::field)[decodeKey<K>(key)];
         if (record) return PiecedValue<V>::bytes(record->value(), key.size());
      }
      return std::nullopt;
   }
   void applyMemberPieces(Entity& e, std::string_view key, String8 bytes) const override {
      if constexpr (PiecedValue<V>::pieced) {
         K k = decodeKey<K>(key);
         Zef::set(detail::owner<A>(e), a_, std::move(k), PiecedValue<V>::from(std::move(bytes)));
      }
   }

private:
   A a_;
};

// A collection of child entities wrapped in records keyed by the child's name;
// a member travels with the child's other constructor arguments.
template <class A>
class WrappedChildrenRow final : public Row {
public:
   using M = typename A::Member;
   explicit WrappedChildrenRow(A const& a) : Row(a.id, a.name, Kind::collection), a_(a) {}
   std::string keyOf(void const* key) const override {
      return encodeKey<Name>(*static_cast<Name const*>(key));
   }
   std::string keyText(std::string_view bytes) const override {
      return detail::keyText(decodeKey<Name>(bytes));
   }
   bool write(Entity&, Sender&) const override { return true; }
   bool writeMember(Entity& e, std::string_view keyBytes, Sender& s) const override {
      Name const key = decodeKey<Name>(keyBytes);
      auto* record = (detail::owner<A>(e).*A::field)[key];
      s.w.i32(record ? id() : -id());
      Codec<Name>::write(s.w, key);
      if (record) {
         ExtraArgs<M>::write(s.w, *record->entity());
         s.childIds(*record->entity());
      }
      return true;
   }
   void apply(Entity& e, AttributeId id, Receiver& r) const override {
      auto& owner = detail::owner<A>(e);
      Name const key = Codec<Name>::read(r.r);
      std::string const keyBytes = encodeKey<Name>(key);  // lives while the member is applied
      bool const applies = r.member(keyBytes, id > 0);
      if (id < 0) {
         if (applies) Zef::remove(owner, a_, key);
         return;
      }
      auto extra = ExtraArgs<M>::read(r.r);
      detail::ChildIds const ids = detail::readChildIds(r.r);
      if (!applies) {
         return detail::passOverChild<M>(r, ids, owner, [&] {
            return std::apply([&](auto const&... x) { return detail::apart<M>(a_.id, key, x...); }, extra);
         });
      }
      auto* const present = (owner.*A::field)[key];
      M* const existing = present ? present->entity().ptr() : nullptr;
      // Another child with the same name but other arguments is another entity.
      auto madeFrom = [&](M& m) {
         return std::apply([&](auto const&... x) { return Zef::detail::madeFrom(m, key, x...); }, extra);
      };
      auto remove = [&] { Zef::remove(owner, a_, key); };
      if (detail::adoptHeld<M>(r, ids, owner, existing, madeFrom, remove,
                               [&](Ptr<M> const& m) { Zef::adopt(owner, a_, m); })) {
         return;
      }
      bool const sameArgs = !existing || madeFrom(*existing);
      detail::receiveChild(r, ids.id, existing, sameArgs, remove, [&] {
         return std::apply(
             [&](auto const&... x) { return Ptr<Entity>(Zef::findOrCreate(owner, a_, key, x...)); }, extra);
      });
   }
   Entity* child(Entity& e, void const* key) const override {
      auto* record = key ? (detail::owner<A>(e).*A::field)[*static_cast<Name const*>(key)] : nullptr;
      return record ? record->entity().ptr() : nullptr;
   }
   std::size_t members(Entity& e) const override { return (detail::owner<A>(e).*A::field).size(); }
   std::unique_ptr<Cursor> cursor(Entity& e) const override {
      using Record = typename A::Record;
      return detail::cursorOver(detail::owner<A>(e).*A::field,
                                [](Record const& m) -> Name const& { return m.key(); });
   }
   void removeMember(Entity& e, std::string_view key) const override {
      Zef::remove(detail::owner<A>(e), a_, decodeKey<Name>(key));
   }
   bool hasMember(Entity& e, std::string_view key) const override {
      return detail::holdsKey(detail::owner<A>(e).*A::field, key);
   }
   bool holds(Entity& e, Entity const& child, std::string& key) const override {
      auto* record = (detail::owner<A>(e).*A::field)[child.name()];
      if (!record || record->entity().ptr() != &child) return false;
      key = encodeKey<Name>(child.name());
      return true;
   }
   bool stores(Entity& e, Entity const& child) const override {
      auto* record = (detail::owner<A>(e).*A::field)[child.name()];
      return record && record->entity().ptr() == &child;
   }
   bool letGo(Entity& e, Entity const& child) const override {
      if (!stores(e, child)) return false;
      Zef::remove(detail::owner<A>(e), a_, child.name());
      return true;
   }
   void held(Entity& e, Holding& out) const override {
      for (auto it = (detail::owner<A>(e).*A::field).iterator(); it; it.advance())
         if (Entity* child = it->entity().ptr()) out(child);
   }

private:
   A a_;
};

// One child held in a field: its name and other constructor arguments and its
// id; a removal is the negative id alone.
template <class A>
class SingleChildRow final : public Row {
public:
   using M = typename A::Member;
   explicit SingleChildRow(A const& a) : Row(a.id, a.name), a_(a) {}
   bool removable() const noexcept override { return true; }
   bool write(Entity& e, Sender& s) const override {
      Ptr<M> const& child = detail::owner<A>(e).*A::field;
      if (!child) {
         s.w.i32(-id());
         return true;
      }
      s.w.i32(id());
      Codec<Name>::write(s.w, child->name());
      ExtraArgs<M>::write(s.w, *child);
      if (!EntityArgs<M>::write(s, *child)) return false;
      s.childIds(*child);
      return true;
   }
   void passOver(Entity& e, AttributeId id, Receiver& r) const override {
      if (id < 0) return;
      Name const name = Codec<Name>::read(r.r);
      auto extra = std::tuple_cat(ExtraArgs<M>::read(r.r), EntityArgs<M>::read(r));
      detail::passOverChild<M>(r, detail::readChildIds(r.r), e, [&] {
         return std::apply([&](auto const&... x) { return detail::apart<M>(a_.id, name, x...); }, extra);
      });
   }
   void apply(Entity& e, AttributeId id, Receiver& r) const override {
      auto& owner = detail::owner<A>(e);
      if (id < 0) {
         Zef::remove(owner, a_);
         return;
      }
      Name const name = Codec<Name>::read(r.r);
      auto extra = std::tuple_cat(ExtraArgs<M>::read(r.r), EntityArgs<M>::read(r));
      detail::ChildIds const ids = detail::readChildIds(r.r);
      EntityId const childId = ids.id;
      M* const existing = (owner.*A::field).ptr();
      if (detail::adoptHeld<M>(
              r, ids, owner, existing, [&](M const& m) { return m.name() == name; }, [] {},
              [&](Ptr<M> const& m) { Zef::adopt(owner, a_, m); })) {
         return;
      }
      // Arguments that name what this end let go tell nothing: a present
      // child of the name stays as it was made. One of another name is
      // another entity, made in its place (for none).
      bool const gone = r.argumentsGone();
      bool const sameArgs =
          existing &&
          (gone ? existing->name() == name
                : std::apply([&](auto const&... x) { return Zef::detail::madeFrom(*existing, name, x...); },
                             extra));
      detail::receiveSingleChild(
          r, childId, existing, sameArgs,
          [&] {
             if (!gone) std::apply([&](auto const&... x) { Zef::set(owner, a_, name, x...); }, extra);
          },
          [&] {
             return std::apply([&](auto const&... x) { return Zef::make(owner, a_, name, x...); }, extra);
          },
          [&](Ptr<M> child) { Zef::store(owner, a_, std::move(child)); });
   }
   Entity* child(Entity& e, void const*) const override { return (detail::owner<A>(e).*A::field).ptr(); }
   bool holds(Entity& e, Entity const& child, std::string&) const override {
      return (detail::owner<A>(e).*A::field).ptr() == &child;
   }
   bool stores(Entity& e, Entity const& child) const override {
      return (detail::owner<A>(e).*A::field).ptr() == &child;
   }
   bool letGo(Entity& e, Entity const& child) const override {
      if (!stores(e, child)) return false;
      Zef::remove(detail::owner<A>(e), a_);
      return true;
   }
   void held(Entity& e, Holding& out) const override {
      if (M* child = (detail::owner<A>(e).*A::field).ptr()) out(child);
   }
   Entity const* madeFor(Entity& e) const override {
      Ptr<M> const& child = detail::owner<A>(e).*A::field;
      return child ? EntityArgs<M>::target(*child) : nullptr;
   }
   Entity const* target(Entity& e, std::string_view) const override { return madeFor(e); }

private:
   A a_;
};

// The rows, one static instance per attribute.
template <class A>
Row const* scalar(A const& a) {
   static ScalarRow<A> const row(a);
   return &row;
}
template <class A>
Row const* text(A const& a) {
   static TextRow<A> const row(a);
   return &row;
}
template <class A>
Row const* reference(A const& a) {
   static ReferenceRow<A> const row(a);
   return &row;
}
template <class A>
Row const* children(A const& a) {
   static ChildrenRow<A> const row(a);
   return &row;
}
template <class A>
Row const* valueMap(A const& a) {
   static ValueMapRow<A> const row(a);
   return &row;
}
template <class A>
Row const* wrappedChildren(A const& a) {
   static WrappedChildrenRow<A> const row(a);
   return &row;
}
template <class A>
Row const* singleChild(A const& a) {
   static SingleChildRow<A> const row(a);
   return &row;
}

}  // namespace Zef::NboAttrLog
