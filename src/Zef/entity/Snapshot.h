#pragma once

#include <cstdint>

#include <Zef/core/Ptr.h>
#include <Zef/entity/Notifiee.h>

namespace Zef {

// A copy of a reactor list taken before an announcement: one reference to each
// reactor, in list order, dropped one by one as the announcement passes them;
// the destructor drops those that are left. Up to eight entries need no
// allocation, and a longer list reuses the thread's spare buffer.
class Snapshot {
public:
   using Reactor = PtrInterface::NotifieeConst;
   // `atomic` is the thread-safety switch as the caller read it.
   template <class Next>
   Snapshot(Reactor* head, std::uint32_t count, Next next, bool atomic) : atomic_(atomic) {
      Reactor** first = inline_;
      if (count > inlineSize) {
         capacity_ = count;
         first = borrow(capacity_);
      }
      Reactor** out = first;
      for (Reactor* r = head; r && count > 0; r = next(r), --count) {
         r->zefCountInc(atomic_);
         *out++ = r;
      }
      begin_ = next_ = first;
      end_ = out;
   }
   ~Snapshot() {
      while (!done()) dropNext();
      if (begin_ != inline_) giveBack(begin_, capacity_);
   }
   Snapshot(Snapshot const&) = delete;
   Snapshot& operator=(Snapshot const&) = delete;

   // No entry is left whose reference the snapshot holds.
   bool done() const noexcept { return next_ == end_; }
   // The first entry whose reference the snapshot still holds.
   Reactor* next() const noexcept { return *next_; }
   // Drops that reference, which may release the reactor.
   void dropNext() noexcept { (*next_++)->zefCountDec(atomic_); }
   // Makes sure that the thread's spare buffer holds `capacity` entries, so
   // that the next snapshot of as many borrows it instead of allocating.
   static void reserve(std::uint32_t capacity);

private:
   static constexpr std::uint32_t inlineSize = announcementInlineReactors;
   // A buffer of at least capacity entries; capacity becomes its size. Static,
   // so that the snapshot's own fields can stay in registers.
   static Reactor** borrow(std::uint32_t& capacity);
   static void giveBack(Reactor** buffer, std::uint32_t capacity) noexcept;

   bool const atomic_;
   Reactor* inline_[inlineSize];
   std::uint32_t capacity_ = 0;
   Reactor** begin_;
   Reactor** next_;
   Reactor** end_;
};

}  // namespace Zef
