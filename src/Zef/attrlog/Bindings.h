#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Zef/attrlog/Wire.h>
#include <Zef/core/Ptr.h>
#include <Zef/entity/Entity.h>

namespace Zef::NboAttrLog {

class Adapter;

// The entity ids of one session and the adapters they name, with their
// rules. Ids are odd and above 1; the owner gives 5, 9, 13, ... and the copy
// 3, 7, 11, ...; an id is never given twice. An adapter is found by its id
// and by its entity. An adapter whose entity the peer reported dead while it
// stands in this end's tree is retired: it keeps its entity but no longer its
// id, so that a member sent under that key later is another entity.
//
// The bindings hold one reference to each adapter.
class Bindings {
public:
   explicit Bindings(bool owner);
   ~Bindings();
   Bindings(Bindings const&) = delete;
   Bindings& operator=(Bindings const&) = delete;

   EntityId nextId() noexcept {
      EntityId const id = next_;
      next_ += 4;
      return id;
   }
   bool assignedHere(EntityId id) const noexcept { return (id & 3) == (owner_ ? 1u : 3u); }

   // Refuses an id for `existing` (null for a new entity) that breaks the
   // rules: an even id or one below 3, a new id of this end's series, or an
   // id bound to another entity.
   void check(EntityId id, Entity const* existing) const;

   // An id that names nothing now but may have named an entity before: one
   // this end gave, or any of the peer's (its announcement may have come in
   // a frame for an entity this end had let go, and been skipped).
   bool gone(EntityId id) const noexcept {
      return id >= 3 && (id & 1) != 0 && (!assignedHere(id) || id < next_);
   }

   // Ids of the peer's that this end let go when it announced their entities
   // anew, each naming the adapter that took the entity over: a reference
   // the peer wrote before it heard names that entity. Forgotten at the
   // peer's death notice for the old id; at most maxRenamed are kept, the
   // oldest going first (a reference to it is then answered as naming
   // something gone).
   static constexpr std::size_t maxRenamed = 4096;
   void renamed(EntityId old, EntityId now);
   void renamedDead(EntityId old) noexcept;
   // The adapter that a reference to `id` names: the one bound to it, or the
   // one that took over a renamed id.
   Adapter* current(EntityId id) const noexcept;

   Adapter* at(EntityId id) const noexcept;
   Adapter* of(Entity const& e) const noexcept;
   std::size_t size() const noexcept { return byId_.size(); }

   void add(Ptr<Adapter> const& a);
   void retire(Adapter& a);
   void remove(Adapter& a);
   // Takes every adapter, retired ones included, out of the bindings, calls
   // `each` (when given) with every one of them, and only then drops the
   // bindings' references. It allocates nothing, so that a close cannot fail.
   void takeAll(void (*each)(Adapter&)) noexcept;
   // Calls f with each bound adapter, in no particular order.
   template <class F>
   void forEach(F&& f) const {
      byId_.forEach(f);
   }
   // The same, retired ones included.
   template <class F>
   void forEachAdapter(F&& f) const {
      byEntity_.forEach(f);
   }

private:
   // Adapters found by a key each carries: open addressing with linear
   // probing, a pointer a slot, so a binding costs no allocation of its own.
   template <class Key, Key (*keyOf)(Adapter const&)>
   class Table {
   public:
      Adapter* find(Key key) const noexcept;
      void insert(Adapter* a);  // replaces an adapter with the same key
      bool erase(Adapter const* a) noexcept;
      std::size_t size() const noexcept { return size_; }
      template <class F>
      void forEach(F&& f) const {
         for (Adapter* a : slots_)
            if (a) f(a);
      }
      void clear() noexcept {
         slots_.clear();
         size_ = 0;
      }
      // The slots, taken out of the table, which is left empty.
      std::vector<Adapter*> take() noexcept {
         size_ = 0;
         return std::exchange(slots_, {});
      }

   private:
      std::size_t home(Key key) const noexcept;
      void grow();
      std::vector<Adapter*> slots_;
      std::size_t size_ = 0;
   };
   static EntityId idOf(Adapter const& a) noexcept;
   static Entity const* entityOf(Adapter const& a) noexcept;
   static Adapter const* itself(Adapter const& a) noexcept { return &a; }

   bool owner_;
   EntityId next_;
   Table<EntityId, &idOf> byId_;  // holds the reference
   Table<Entity const*, &entityOf> byEntity_;
   Table<Adapter const*, &itself> retired_;  // holds the reference, found at once when it goes
   // Old id to new id and its place in the order; the order holds the old ids
   // oldest first, with places that no longer stand skipped as they come up.
   std::unordered_map<EntityId, std::pair<EntityId, std::uint64_t>> renamed_;
   std::deque<std::pair<EntityId, std::uint64_t>> renamedOrder_;
   std::uint64_t renamedPlace_ = 0;
};

}  // namespace Zef::NboAttrLog
