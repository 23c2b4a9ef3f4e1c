#include <Zef/core/HashMap.h>

#include <Zef/core/Exception.h>

namespace Zef {

HashMember::~HashMember() = default;

HashMapGeneric::~HashMapGeneric() {
   emptyAllBuckets();
   delete[] buckets_;
}

// Orders member a against the position (h, key): <0 when a comes first.
int HashMapGeneric::order(HashMember const* a, std::uint32_t h, void const* key) const {
   if (a->zefChainHash_ != h) return a->zefChainHash_ < h ? -1 : 1;
   return -table_->compare(key, a);
}

void HashMapGeneric::newMemberG(HashMember* member, std::uint32_t finishedHash) {
   if (!buckets_ || size_ >= (1u << hashBits_)) grow();
   member->zefChainHash_ = finishedHash;
   void const* key = table_->keyOf(member);
   HashMember** link = &buckets_[bucketOf(finishedHash)];
   while (*link && order(*link, finishedHash, key) < 0) link = &(*link)->zefChainNext_;
   member->referencesInc();
   member->zefChainNext_ = *link;
   *link = member;
   ++size_;
   ++modCount_;
}

bool HashMapGeneric::deleteMember(HashMember* member) {
   if (!buckets_ || !member) return false;
   HashMember** link = &buckets_[bucketOf(member->zefChainHash_)];
   while (*link && *link != member) link = &(*link)->zefChainNext_;
   if (!*link) return false;
   *link = member->zefChainNext_;
   member->zefChainNext_ = nullptr;
   --size_;
   ++modCount_;
   member->referencesDec();
   return true;
}

HashMember* HashMapGeneric::firstFromBucket(std::uint32_t bucket) const noexcept {
   if (!buckets_) return nullptr;
   std::uint32_t const count = 1u << hashBits_;
   for (; bucket < count; ++bucket) {
      if (buckets_[bucket]) return buckets_[bucket];
   }
   return nullptr;
}

HashMember* HashMapGeneric::stepUnchanged(HashMember const* current) const noexcept {
   if (current->zefChainNext_) return current->zefChainNext_;
   return firstFromBucket(bucketOf(current->zefChainHash_) + 1);
}

HashMember* HashMapGeneric::findNextG(HashMember const* current) const {
   if (!current) return firstFromBucket(0);
   if (!buckets_) return nullptr;
   std::uint32_t const h = current->zefChainHash_;
   void const* key = table_->keyOf(current);
   std::uint32_t const bucket = bucketOf(h);
   for (HashMember* m = buckets_[bucket]; m; m = m->zefChainNext_) {
      if (m != current && order(m, h, key) > 0) return m;
   }
   return firstFromBucket(bucket + 1);
}

HashMember* HashMapGeneric::startAt(void const* key, std::uint32_t finishedHash) const {
   if (!buckets_) return nullptr;
   std::uint32_t const bucket = bucketOf(finishedHash);
   for (HashMember* m = buckets_[bucket]; m; m = m->zefChainNext_) {
      if (order(m, finishedHash, key) >= 0) return m;
   }
   return firstFromBucket(bucket + 1);
}

// Doubles the buckets with one allocation, so that a failure leaves the map as
// it was. A bucket is the top bits of the finished hash and a chain is sorted
// by it: the members of old bucket i that go to bucket 2i all come before those
// that go to 2i + 1, so each chain is cut in two where they meet.
void HashMapGeneric::grow() {
   std::uint8_t const bits = buckets_ ? static_cast<std::uint8_t>(hashBits_ + 1) : 2;
   if (bits > 30) throw RangeException("hash map is full");
   std::uint32_t const count = 1u << bits;
   auto** fresh = new HashMember*[count]();
   if (buckets_) {
      std::uint32_t const old = 1u << hashBits_;
      for (std::size_t i = 0; i < old; ++i) {
         HashMember* head = buckets_[i];
         HashMember** cut = &head;
         while (*cut && (((*cut)->zefChainHash_ << hashBits_) & 0x80000000u) == 0)
            cut = &(*cut)->zefChainNext_;
         fresh[2 * i + 1] = *cut;
         *cut = nullptr;
         fresh[2 * i] = head;
      }
   }
   delete[] buckets_;
   buckets_ = fresh;
   hashBits_ = bits;
}

void HashMapGeneric::emptyAllBuckets() noexcept {
   if (!buckets_ || size_ == 0) return;
   // Detach everything first, so that the releases below see an empty map.
   HashMember* all = nullptr;
   HashMember** tail = &all;
   std::uint32_t const count = 1u << hashBits_;
   for (std::uint32_t i = 0; i < count; ++i) {
      if (!buckets_[i]) continue;
      *tail = buckets_[i];
      buckets_[i] = nullptr;
      while (*tail) tail = &(*tail)->zefChainNext_;
   }
   size_ = 0;
   ++modCount_;
   while (all) {
      HashMember* m = all;
      all = m->zefChainNext_;
      m->zefChainNext_ = nullptr;
      m->referencesDec();
   }
}

}  // namespace Zef
