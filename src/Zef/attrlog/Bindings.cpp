#include <Zef/attrlog/Bindings.h>

#include <algorithm>
#include <bit>
#include <utility>

#include <Zef/attrlog/Adapter.h>

namespace Zef::NboAttrLog {

EntityId Bindings::idOf(Adapter const& a) noexcept { return a.id(); }
Entity const* Bindings::entityOf(Adapter const& a) noexcept { return a.entity(); }

template <class Key, Key (*keyOf)(Adapter const&)>
std::size_t Bindings::Table<Key, keyOf>::home(Key key) const noexcept {
   std::uint64_t h;
   if constexpr (std::is_pointer_v<Key>) {
      h = reinterpret_cast<std::uintptr_t>(key);
   } else {
      h = static_cast<std::uint64_t>(key);
   }
   h *= 0x9e3779b97f4a7c15ull;  // spreads ids that step by 4 and aligned addresses
   return static_cast<std::size_t>(h >> (64 - std::countr_zero(slots_.size())));
}

template <class Key, Key (*keyOf)(Adapter const&)>
Adapter* Bindings::Table<Key, keyOf>::find(Key key) const noexcept {
   if (slots_.empty()) return nullptr;
   std::size_t const mask = slots_.size() - 1;
   for (std::size_t i = home(key);; i = (i + 1) & mask) {
      Adapter* a = slots_[i];
      if (!a || keyOf(*a) == key) return a;
   }
}

template <class Key, Key (*keyOf)(Adapter const&)>
void Bindings::Table<Key, keyOf>::grow() {
   // The larger table is made before the old one is left, so that a failure changes nothing.
   std::vector<Adapter*> larger(slots_.empty() ? 16 : slots_.size() * 2, nullptr);
   std::vector<Adapter*> old = std::exchange(slots_, std::move(larger));
   size_ = 0;
   for (Adapter* a : old)
      if (a) insert(a);
}

template <class Key, Key (*keyOf)(Adapter const&)>
void Bindings::Table<Key, keyOf>::insert(Adapter* a) {
   if ((size_ + 1) * 4 > slots_.size() * 3) grow();  // at most three quarters full
   std::size_t const mask = slots_.size() - 1;
   Key const key = keyOf(*a);
   for (std::size_t i = home(key);; i = (i + 1) & mask) {
      if (!slots_[i]) {
         slots_[i] = a;
         ++size_;
         return;
      }
      if (keyOf(*slots_[i]) == key) {
         slots_[i] = a;
         return;
      }
   }
}

// Removes `a` and moves back the adapters after it that it had displaced.
template <class Key, Key (*keyOf)(Adapter const&)>
bool Bindings::Table<Key, keyOf>::erase(Adapter const* a) noexcept {
   if (slots_.empty()) return false;
   std::size_t const mask = slots_.size() - 1;
   std::size_t i = home(keyOf(*a));
   while (slots_[i] != a) {
      if (!slots_[i]) return false;
      i = (i + 1) & mask;
   }
   slots_[i] = nullptr;
   --size_;
   for (std::size_t j = (i + 1) & mask; slots_[j]; j = (j + 1) & mask) {
      std::size_t const k = home(keyOf(*slots_[j]));
      // slots_[j] may move to the hole at i unless its home lies in (i, j].
      bool const stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      slots_[j] = nullptr;
      i = j;
   }
   return true;
}

Bindings::Bindings(bool owner) : owner_(owner), next_(owner ? 5 : 3) {}

Bindings::~Bindings() { takeAll(nullptr); }

Adapter* Bindings::at(EntityId id) const noexcept { return byId_.find(id); }

// Each call costs a constant time however many ids are kept: the oldest
// still standing goes first, and the order sheds what no longer stands.
void Bindings::renamed(EntityId old, EntityId now) {
   auto const stands = [&](std::pair<EntityId, std::uint64_t> const& o) {
      auto it = renamed_.find(o.first);
      return it != renamed_.end() && it->second.second == o.second;
   };
   while (!renamedOrder_.empty() && (renamed_.size() >= maxRenamed || !stands(renamedOrder_.front()))) {
      if (stands(renamedOrder_.front())) renamed_.erase(renamedOrder_.front().first);
      renamedOrder_.pop_front();
   }
   std::uint64_t const place = ++renamedPlace_;
   renamed_[old] = {now, place};
   renamedOrder_.emplace_back(old, place);
}

void Bindings::renamedDead(EntityId old) noexcept {
   renamed_.erase(old);
   if (renamed_.empty()) renamedOrder_.clear();
}

Adapter* Bindings::current(EntityId id) const noexcept {
   if (Adapter* a = at(id)) return a;
   auto const it = renamed_.find(id);
   return it == renamed_.end() ? nullptr : at(it->second.first);
}
Adapter* Bindings::of(Entity const& e) const noexcept { return byEntity_.find(&e); }

void Bindings::check(EntityId id, Entity const* existing) const {
   if (id < 3 || (id & 1) == 0) throw ProtocolException("an entity id that is even or below 3");
   if (Adapter const* bound = at(id)) {
      if (bound->entity() != existing) throw ProtocolException("an entity id bound to another entity");
   } else if (assignedHere(id)) {
      throw ProtocolException("a new entity id from the wrong end");
   }
}

void Bindings::add(Ptr<Adapter> const& a) {
   if (Adapter* old = byId_.find(a->id()); old && old != a.ptr()) remove(*old);
   // The reference goes with the entry by id, which takeAll() gives back,
   // so a failure of either insertion leaks nothing.
   byId_.insert(a.ptr());
   a->referencesInc();
   byEntity_.insert(a.ptr());
}

// The reference moves from the entry by id to the retired table.
void Bindings::retire(Adapter& a) {
   if (byId_.find(a.id()) != &a) return;
   retired_.insert(&a);  // first, so that a failure changes nothing
   byId_.erase(&a);
}

void Bindings::remove(Adapter& a) {
   Ptr<Adapter> const hold(&a);
   if (byEntity_.find(a.entity()) == &a) byEntity_.erase(&a);
   if (byId_.find(a.id()) == &a) {
      byId_.erase(&a);
      a.referencesDec();
      return;
   }
   if (retired_.erase(&a)) a.referencesDec();
}

void Bindings::takeAll(void (*each)(Adapter&)) noexcept {
   std::vector<Adapter*> const retired = retired_.take();  // holds their references
   std::vector<Adapter*> const bound = byId_.take();       // and these
   byEntity_.clear();
   renamed_.clear();
   renamedOrder_.clear();
   if (each) {
      for (Adapter* a : retired)
         if (a) each(*a);
      for (Adapter* a : bound)
         if (a) each(*a);
   }
   for (Adapter* a : retired)
      if (a) a->referencesDec();
   for (Adapter* a : bound)
      if (a) a->referencesDec();
}

}  // namespace Zef::NboAttrLog
