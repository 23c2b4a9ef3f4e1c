#pragma once

#include <cstdint>
#include <memory>

#include <Zef/core/Ptr.h>
#include <Zef/entity/Notifiee.h>

namespace Zef {

// A copy of a reactor list taken before an announcement: one reference to each
// reactor, in list order. Up to eight entries need no allocation.
class Snapshot {
public:
   using Reactor = PtrInterface::NotifieeConst;
   template <class Next>
   Snapshot(Reactor* head, std::uint32_t count, Next next) : size_(0) {
      entries_ = count <= inlineSize ? inline_ : (heap_ = std::make_unique<Reactor*[]>(count)).get();
      for (Reactor* r = head; r && size_ < count; r = next(r)) {
         r->referencesInc();
         entries_[size_++] = r;
      }
   }
   ~Snapshot() {
      for (std::uint32_t i = 0; i < size_; ++i) drop(i);
   }
   Snapshot(Snapshot const&) = delete;
   Snapshot& operator=(Snapshot const&) = delete;

   std::uint32_t size() const noexcept { return size_; }
   Reactor* operator[](std::uint32_t i) const noexcept { return entries_[i]; }
   // Drops the snapshot's reference to entry i, which may release the reactor.
   void drop(std::uint32_t i) noexcept {
      if (Reactor* r = entries_[i]) {
         entries_[i] = nullptr;
         r->referencesDec();
      }
   }

private:
   static constexpr std::uint32_t inlineSize = 8;
   Reactor* inline_[inlineSize];
   std::unique_ptr<Reactor*[]> heap_;
   Reactor** entries_;
   std::uint32_t size_;
};

}  // namespace Zef
