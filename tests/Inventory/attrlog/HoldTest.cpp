// What a peer can make an end hold, and what an idle link keeps: entities of
// the peer's that nothing names any more, the record of a collection transfer,
// and the buffers and state a first copy needed once.

#include "Populated.h"

#include <malloc.h>

#include <chrono>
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

// Frames of a writable copy to its owner: members of the system's port roles
// and their removals, each in a frame of its own, optionally inside a
// transfer of that collection.
struct PortRoles {
   log::EntityId system;
   std::vector<char> bytes;
   void marker(log::Kind kind) {
      append(frame(kind, [&](log::Writer& w) { w.u64(system), w.i32(ModularSystem::Attr::portRole.id); }));
   }
   void member(std::string const& key) {
      append(attributeFrame(system, [&](log::Writer& w) {
         w.i32(ModularSystem::Attr::portRole.id), w.text(key), w.text("v");
      }));
   }
   void removal(std::string const& key) {
      append(attributeFrame(system,
                            [&](log::Writer& w) { w.i32(-ModularSystem::Attr::portRole.id), w.text(key); }));
   }
   void append(std::vector<char> const& f) { bytes.insert(bytes.end(), f.begin(), f.end()); }
};

// Delivered as a socket would, a read at a time; answers the seconds it took.
double deliver(Session& s, std::vector<char> const& bytes) {
   auto const start = std::chrono::steady_clock::now();
   for (std::size_t at = 0; at < bytes.size(); at += 65536)
      s.received(bytes.data() + at, std::min<std::size_t>(65536, bytes.size() - at));
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Members and their removals cost the same inside a collection transfer as
// outside one: each message costs a constant time, not one that grows with
// the members seen so far.
TEST(Hold, RemovalsInsideATransferCostWhatTheyCostOutsideOne) {
   constexpr int members = 40000;
   double seconds[2] = {};
   for (bool const transfer : {false, true}) {
      Pair p(modularSystemFactory(Zef::Name("sys")), Access::readWrite);
      p.sync();
      PortRoles f{p.owner.entityId(*p.root), {}};
      if (transfer) f.marker(log::Kind::begin);
      for (int i = 0; i < members; ++i) f.member("port" + std::to_string(i));
      for (int i = 0; i < members; ++i) f.removal("port" + std::to_string(i));
      if (transfer) f.marker(log::Kind::end);
      seconds[transfer] = deliver(p.owner, f.bytes);
      EXPECT_FALSE(p.owner.closed()) << p.owner.error();
      EXPECT_EQ(p.root->portRoleIter() ? 1 : 0, 0);
   }
   EXPECT_LT(seconds[1], 5 * seconds[0] + 0.05)
       << "outside a transfer " << seconds[0] << " s, inside one " << seconds[1] << " s";
}

// A member sent again and again inside one transfer is recorded once: what
// the receiver keeps of a transfer is bounded by its collection.
TEST(Hold, ATransferRecordsEachMemberOnce) {
   Pair p(modularSystemFactory(Zef::Name("sys")), Access::readWrite);
   p.sync();
   PortRoles warm{p.owner.entityId(*p.root), {}}, f{warm.system, {}};
   warm.marker(log::Kind::begin);
   for (int i = 0; i < 1000; ++i) warm.member("again");
   deliver(p.owner, warm.bytes);
   for (int i = 0; i < 200000; ++i) f.member("again");
   std::size_t const before = heapInUse();
   deliver(p.owner, f.bytes);
   std::size_t const after = heapInUse();
   EXPECT_LT(after > before ? after - before : 0, std::size_t{64} << 10);
   PortRoles end{warm.system, {}};
   end.marker(log::Kind::end);
   deliver(p.owner, end.bytes);
   EXPECT_FALSE(p.owner.closed()) << p.owner.error();
   EXPECT_EQ(p.root->portRole(text("again")), "v");
}

}  // namespace
