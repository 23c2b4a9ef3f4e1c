#pragma once

#include <cstdint>
#include <unordered_map>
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

   Adapter* at(EntityId id) const noexcept {
      auto it = byId_.find(id);
      return it == byId_.end() ? nullptr : it->second.ptr();
   }
   Adapter* of(Entity const& e) const noexcept {
      auto it = byEntity_.find(&e);
      return it == byEntity_.end() ? nullptr : it->second;
   }
   std::size_t size() const noexcept { return byId_.size(); }

   void add(Ptr<Adapter> const& a);
   void retire(Adapter& a);
   void remove(Adapter& a);
   // Every adapter, retired ones included, taken out of the bindings.
   std::vector<Ptr<Adapter>> takeAll();

private:
   bool owner_;
   EntityId next_;
   std::unordered_map<EntityId, Ptr<Adapter>> byId_;
   std::unordered_map<Entity const*, Adapter*> byEntity_;
   std::vector<Ptr<Adapter>> retired_;
};

}  // namespace Zef::NboAttrLog
