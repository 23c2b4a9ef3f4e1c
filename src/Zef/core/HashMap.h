#pragma once

#include <cstdint>
#include <iterator>

#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/core/String.h>

namespace Zef {

class HashMapGeneric;

// Base of every member of an intrusive hash map: an entity or a record.
// A member is in at most one map at a time; the map holds one reference to it.
class ZEF_EXPORT HashMember : public PtrInterface {
protected:
   HashMember() noexcept = default;
   ~HashMember() override;

private:
   friend class HashMapGeneric;
   HashMember* zefChainNext_ = nullptr;
   std::uint32_t zefChainHash_ = 0;  // the finished hash, set when inserted
};

// What the generic core needs to know of a member type: the order of keys.
class HashMapVTableGeneric {
public:
   // <0, 0, >0 as the key orders before, equal to, or after the member's key.
   virtual int compare(void const* key, HashMember const* member) const = 0;
   virtual void const* keyOf(HashMember const* member) const = 0;

protected:
   ~HashMapVTableGeneric() = default;
};

// The untyped core of every map. Chains are sorted by finished hash, then by
// key, and a bucket is the top bits of the finished hash. Iteration order is
// therefore the order of (finished hash, key), whatever the table's size or
// history, so a walk can resume after any insert, removal or growth from the
// position of the member it last saw, even a member no longer in the map.
class ZEF_EXPORT HashMapGeneric {
public:
   explicit HashMapGeneric(HashMapVTableGeneric const* table) noexcept : table_(table) {}
   ~HashMapGeneric();
   HashMapGeneric(HashMapGeneric const&) = delete;
   HashMapGeneric& operator=(HashMapGeneric const&) = delete;

   std::uint32_t modificationCount() const noexcept { return modCount_; }
   std::uint32_t size() const noexcept { return size_; }
   bool empty() const noexcept { return size_ == 0; }

   // Inserts a member whose key is absent, under the given finished hash.
   void newMemberG(HashMember* member, std::uint32_t finishedHash);
   // Removes the member; answers false, changing nothing, when it is not in this map.
   bool deleteMember(HashMember* member);
   // The member after `current` in iteration order (the first one for null),
   // also when `current` has left the map meanwhile.
   HashMember* findNextG(HashMember const* current) const;
   // The first member at or after the key's place.
   HashMember* startAt(void const* key, std::uint32_t finishedHash) const;
   // Removes every member, releasing them one by one in a loop.
   void emptyAllBuckets() noexcept;

protected:
   HashMember* chainHead(std::uint32_t finishedHash) const noexcept {
      return buckets_ ? buckets_[bucketOf(finishedHash)] : nullptr;
   }
   static HashMember* chainNext(HashMember const* m) noexcept { return m->zefChainNext_; }
   static std::uint32_t chainHash(HashMember const* m) noexcept { return m->zefChainHash_; }
   // The first member after `current`, when the map is unchanged since it was found.
   HashMember* stepUnchanged(HashMember const* current) const noexcept;

private:
   std::uint32_t bucketOf(std::uint32_t h) const noexcept {
      return static_cast<std::uint32_t>((std::uint64_t{h} << hashBits_) >> 32);
   }
   int order(HashMember const* a, std::uint32_t h, void const* key) const;
   HashMember* firstFromBucket(std::uint32_t bucket) const noexcept;
   void grow();

   std::uint32_t modCount_ = 0;
   std::uint32_t size_ = 0;
   HashMapVTableGeneric const* table_;
   std::uint8_t hashBits_ = 0;
   HashMember** buckets_ = nullptr;
};

// The finished hash of a key: its raw hash with all 32 bits reversed.
template <class K>
std::uint32_t finishedHash(K const& key) noexcept {
   return bitReverse(rawHash(key));
}

// The key-function table of one member type, one instance per map type.
template <class M, class K>
class HashMapVTable final : public HashMapVTableGeneric {
public:
   static HashMapVTable const* instance() noexcept {
      static HashMapVTable const table;
      return &table;
   }
   int compare(void const* key, HashMember const* member) const override {
      K const& a = *static_cast<K const*>(key);
      K const& b = static_cast<M const*>(member)->zefMapKey();
      return a < b ? -1 : (b < a ? 1 : 0);
   }
   void const* keyOf(HashMember const* member) const override {
      return &static_cast<M const*>(member)->zefMapKey();
   }
};

// An intrusive hash map of counted members M keyed by K. A member supplies its
// key as `K const& zefMapKey() const`, which must not change while it is in a map.
template <class M, class K>
class HashMap : public HashMapGeneric {
public:
   using Member = M;
   using Key = K;

   HashMap() noexcept : HashMapGeneric(HashMapVTable<M, K>::instance()) {}
   ~HashMap() { emptyAllBuckets(); }

   // The member with this key, or null. Takes no reference and counts nothing.
   M* operator[](K const& key) const noexcept {
      std::uint32_t const h = finishedHash(key);
      for (HashMember* m = chainHead(h); m; m = chainNext(m)) {
         std::uint32_t const mh = chainHash(m);
         if (mh == h) {
            if (static_cast<M*>(m)->zefMapKey() == key) return static_cast<M*>(m);
         } else if (mh > h) {
            break;
         }
      }
      return nullptr;
   }
   void insert(M* member) { newMemberG(member, finishedHash(member->zefMapKey())); }
   bool remove(M* member) { return deleteMember(member); }

   // A walk that holds its current member, so removing that member and then
   // stepping continues with the member that followed it. Stepping past the end
   // does nothing.
   class Iterator {
   public:
      Iterator() noexcept = default;
      explicit Iterator(HashMap const* map)
          : map_(map),
            current_(map ? static_cast<M*>(map->findNextG(nullptr)) : nullptr),
            seen_(map ? map->modificationCount() : 0) {}
      Iterator(HashMap const* map, K const& from)
          : map_(map),
            current_(static_cast<M*>(map->startAt(&from, finishedHash(from)))),
            seen_(map->modificationCount()) {}

      M* ptr() const noexcept { return current_.ptr(); }
      M* operator->() const noexcept { return current_.ptr(); }
      M& operator*() const noexcept { return *current_; }
      explicit operator bool() const noexcept { return current_.ptr() != nullptr; }
      bool done() const noexcept { return !current_; }

      void advance() {
         if (!current_) return;
         HashMember* next;
         if (map_->modificationCount() == seen_) {
            next = map_->stepUnchanged(current_.ptr());
         } else {
            next = map_->findNextG(current_.ptr());
            seen_ = map_->modificationCount();
         }
         current_ = static_cast<M*>(next);
      }
      Iterator& operator++() {
         advance();
         return *this;
      }
      friend bool operator==(Iterator const& it, std::default_sentinel_t) noexcept { return it.done(); }

   private:
      HashMap const* map_ = nullptr;
      Ptr<M> current_;
      std::uint32_t seen_ = 0;
   };
   using IteratorConst = Iterator;

   Iterator iterator() const { return Iterator(this); }
   Iterator iterator(K const& from) const { return Iterator(this, from); }
   Iterator begin() const { return Iterator(this); }
   std::default_sentinel_t end() const noexcept { return {}; }
};

}  // namespace Zef
