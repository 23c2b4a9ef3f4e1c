// What a peer can make an end hold, and what an idle link keeps: entities of
// the peer's that nothing names any more, the record of a collection transfer,
// and the buffers and state a first copy needed once.

#include "Populated.h"

#include <malloc.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

// Large blocks are mapped on their own and counted apart.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
   return __sanitizer_get_current_allocated_bytes();
#else
   struct mallinfo2 const m = mallinfo2();
   return m.uordblks + m.hblkhd;
#endif
}

// Cards with a type and four connectors, in slots from..to.
void addCards(ModularSystem& s, std::uint32_t from, std::uint32_t to) {
   for (std::uint32_t slot = from; slot <= to; ++slot) {
      auto card = s.cardIs(slot);
      card->cardTypeIs(text("linecard"));
      for (std::uint32_t n = 1; n <= 4; ++n) card->connectorIs(n);
   }
}

// An owner and a copy that the test can end one at a time.
struct Ends {
   Zef::Ptr<ModularSystem> root = modularSystemFactory(Zef::Name("sys"));
   std::unique_ptr<Session> owner = std::make_unique<Session>(Session::Side::owner);
   std::unique_ptr<Session> copy = std::make_unique<Session>(Session::Side::copy);
   Ends() {
      owner->publish(root, Access::readOnly);
      copy->mount();
   }
   void sync() { exchange(*owner, *copy); }
   // The heap that the idle owner gives back when it goes: what it kept for
   // its entities, its buffers included.
   std::size_t ownerKeeps() {
      copy->close();
      std::size_t const before = heapInUse();
      owner = nullptr;
      std::size_t const after = heapInUse();
      return before > after ? before - after : 0;
   }
};

// Once drained, the output gives back what a first copy needed, and an
// entity costs an idle link the same whether it came in the first copy or was
// added once the copy had synced.
TEST(Hold, AnIdleLinkKeepsTheSameHoweverItsEntitiesArrived) {
   constexpr std::uint32_t cards = 1024;
   Ends first;
   addCards(*first.root, 1, cards);
   first.sync();
   ASSERT_TRUE(first.copy->synced());
   Ends later;
   later.sync();
   for (std::uint32_t slot = 1; slot <= cards; ++slot) {
      addCards(*later.root, slot, slot);
      later.sync();
   }
   ASSERT_EQ(describe(*later.root), describe(*first.root));
   ASSERT_EQ(first.owner->adapters(), later.owner->adapters());
   std::size_t const entities = first.owner->adapters();
   std::size_t const afterFirstCopy = first.ownerKeeps();
   std::size_t const addedLater = later.ownerKeeps();
   std::size_t const difference =
       afterFirstCopy > addedLater ? afterFirstCopy - addedLater : addedLater - afterFirstCopy;
   EXPECT_LT(difference, log::bufferBlock / 4)
       << "after a first copy " << afterFirstCopy << " bytes, added later " << addedLater << " bytes, for "
       << entities << " entities";
}

}  // namespace
