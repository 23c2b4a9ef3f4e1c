#include <Zef/entity/Snapshot.h>

#include <memory>
#include <utility>

namespace Zef {

namespace {
// The buffer of the longest snapshot that ended on this thread, kept for the
// next long one. A snapshot taken while another holds it makes its own.
struct Spare {
   std::unique_ptr<Snapshot::Reactor*[]> buffer;
   std::uint32_t capacity = 0;
};
thread_local Spare spare;
}  // namespace

Snapshot::Reactor** Snapshot::borrow(std::uint32_t& capacity) {
   Spare& s = spare;
   if (s.capacity >= capacity) {
      capacity = std::exchange(s.capacity, 0);
      return s.buffer.release();
   }
   return new Reactor*[capacity];
}

void Snapshot::reserve(std::uint32_t capacity) {
   Spare& s = spare;
   if (s.capacity >= capacity) return;
   s.buffer.reset(new Reactor*[capacity]);  // made first: a failure keeps the old one
   s.capacity = capacity;
}

void Snapshot::giveBack(Reactor** buffer, std::uint32_t capacity) noexcept {
   Spare& s = spare;
   if (capacity <= s.capacity) {
      delete[] buffer;
      return;
   }
   s.buffer.reset(buffer);
   s.capacity = capacity;
}

}  // namespace Zef
