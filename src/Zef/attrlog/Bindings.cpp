#include <Zef/attrlog/Bindings.h>

#include <algorithm>

#include <Zef/attrlog/Adapter.h>

namespace Zef::NboAttrLog {

Bindings::Bindings(bool owner) : owner_(owner), next_(owner ? 5 : 3) {}
Bindings::~Bindings() = default;

void Bindings::check(EntityId id, Entity const* existing) const {
   if (id < 3 || (id & 1) == 0) throw ProtocolException("an entity id that is even or below 3");
   if (Adapter const* bound = at(id)) {
      if (bound->entity() != existing) throw ProtocolException("an entity id bound to another entity");
   } else if (assignedHere(id)) {
      throw ProtocolException("a new entity id from the wrong end");
   }
}

void Bindings::add(Ptr<Adapter> const& a) {
   byId_[a->id()] = a;
   byEntity_[a->entity()] = a.ptr();
}

void Bindings::retire(Adapter& a) {
   auto it = byId_.find(a.id());
   if (it == byId_.end() || it->second.ptr() != &a) return;
   retired_.push_back(std::move(it->second));
   byId_.erase(it);
}

void Bindings::remove(Adapter& a) {
   if (auto it = byEntity_.find(a.entity()); it != byEntity_.end() && it->second == &a) byEntity_.erase(it);
   if (auto it = byId_.find(a.id()); it != byId_.end() && it->second.ptr() == &a) {
      byId_.erase(it);
      return;
   }
   std::erase_if(retired_, [&](Ptr<Adapter> const& r) { return r.ptr() == &a; });
}

std::vector<Ptr<Adapter>> Bindings::takeAll() {
   std::vector<Ptr<Adapter>> all = std::move(retired_);
   retired_.clear();
   all.reserve(all.size() + byId_.size());
   for (auto& [id, a] : byId_) all.push_back(std::move(a));
   byId_.clear();
   byEntity_.clear();
   return all;
}

}  // namespace Zef::NboAttrLog
