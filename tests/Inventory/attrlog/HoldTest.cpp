// What a peer can make an end hold, and what an idle link keeps: entities of
// the peer's that nothing names any more, the record of a collection transfer,
// and the buffers and state a first copy needed once.

#include "Populated.h"
#include "Zef/core/FailingNew.h"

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

// A first copy costs each entity the same however large the tree: the
// receiver's counts of what the peer makes it keep, taken as the peer's
// entities grow, look at the tree's entities without building anything for
// them. Counted as allocations, which a count that built a table of every
// entity would multiply.
TEST(Hold, AFirstCopyAllocatesForEachEntityWhatItDoesInASmallTree) {
   auto allocationsPerEntity = [](std::uint32_t cards) {
      auto root = modularSystemFactory(Zef::Name("sys"));
      for (std::uint32_t slot = 1; slot <= cards; ++slot) {
         auto card = root->cardIs(slot);
         for (std::uint32_t n = 1; n <= 99; ++n) card->connectorIs(n);
      }
      Session owner(Session::Side::owner), copy(Session::Side::copy);
      FailingNew::allocations = 0;
      FailingNew::counting = true;
      owner.publish(root, Access::readOnly);
      copy.mount();
      exchange(owner, copy);
      FailingNew::counting = false;
      EXPECT_TRUE(copy.synced());
      return static_cast<double>(FailingNew::allocations) / copy.adapters();
   };
   double const small = allocationsPerEntity(10), large = allocationsPerEntity(1000);
   EXPECT_LT(large, small * 1.1) << "per entity, " << small << " allocations for 1,000 entities and " << large
                                 << " for 100,000";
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

// The peer reports many members of this end's tree dead and then removes
// them: each removal costs a constant time, however many the peer reported
// dead, so no pump takes long.
TEST(Hold, RemovingMembersThatThePeerReportedDeadCostsAConstantTimeEach) {
   constexpr int members = 100000;
   auto root = modularSystemFactory(Zef::Name("sys"));
   auto const dir = root->chassisIs(Zef::Name("c"))->componentIs(Zef::Name("component"), nullptr);
   Pair p(root, Access::readWrite);
   p.sync();
   std::size_t const adapters = p.owner.adapters();
   log::EntityId const d = p.owner.entityId(*dir);
   auto const subdir = Zef::Dir::Attr::subdir.id;
   std::vector<char> made, deadAndRemoved;
   auto append = [](std::vector<char>& to, std::vector<char> const& f) {
      to.insert(to.end(), f.begin(), f.end());
   };
   for (int i = 0; i < members; ++i) {
      std::string const key = "s" + std::to_string(i);
      append(made,
             attributeFrame(d, [&](log::Writer& w) { w.i32(subdir), w.text(key), w.u64(103 + 4 * i); }));
   }
   for (int i = 0; i < members; ++i)
      append(deadAndRemoved, frame(log::Kind::death, [&](log::Writer& w) { w.u64(103 + 4 * i); }));
   for (int i = 0; i < members; ++i) {
      std::string const key = "s" + std::to_string(i);
      append(deadAndRemoved, attributeFrame(d, [&](log::Writer& w) { w.i32(-subdir), w.text(key); }));
   }
   deliver(p.owner, made);
   ASSERT_EQ(dir->subdirs(), std::uint32_t{members}) << p.owner.error();
   // A pump's worth at a time, as a link reads them.
   double longest = 0;
   for (std::size_t at = 0; at < deadAndRemoved.size(); at += log::pumpReadLimit) {
      std::size_t const n = std::min(log::pumpReadLimit, deadAndRemoved.size() - at);
      longest = std::max(longest, deliver(p.owner, std::vector<char>(deadAndRemoved.begin() + at,
                                                                     deadAndRemoved.begin() + at + n)));
   }
   ASSERT_FALSE(p.owner.closed()) << p.owner.error();
   EXPECT_EQ(dir->subdirs(), 0u);
   EXPECT_EQ(p.owner.adapters(), adapters);
   EXPECT_LT(longest, 0.5) << "the longest pump's worth took " << longest << " s";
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

// A peer's frames that leave entities of its own that nothing here names.
struct Unnamed {
   log::EntityId next;  // the next id of the peer's series
   std::vector<char> bytes;
   log::EntityId orphan() {
      log::EntityId const id = take();
      append(frame(log::Kind::orphan,
                   [&](log::Writer& w) { w.u64(id), w.text("Inventory::ModularSystem"), w.text("orphan"); }));
      return id;
   }
   // The directory's entity pointer "e" names `target` (0: nothing).
   void name(log::EntityId dir, log::EntityId target) {
      append(attributeFrame(
          dir, [&](log::Writer& w) { w.i32(Zef::Dir::Attr::entityPtr.id), w.text("e"), w.u64(target); }));
   }
   // A card under a fresh id at slot 1, removed again; its death never follows.
   void cardAddedAndRemoved(log::EntityId system) {
      log::EntityId const id = take();
      append(attributeFrame(
          system, [&](log::Writer& w) { w.i32(ModularSystem::Attr::card.id), w.u32(1), w.u64(id); }));
      append(attributeFrame(system, [&](log::Writer& w) { w.i32(-ModularSystem::Attr::card.id), w.u32(1); }));
   }
   log::EntityId take() {
      log::EntityId const id = next;
      next += 4;
      return id;
   }
   void append(std::vector<char> const& f) { bytes.insert(bytes.end(), f.begin(), f.end()); }
};

// What a writable owner sends first: its greeting, its root (a system with
// the id given) and synced.
std::vector<char> ownerStart(log::EntityId root) {
   std::vector<char> bytes;
   for (auto const& f :
        {frame(log::Kind::greeting,
               [](log::Writer& w) {
                  w.u32(log::magic), w.u16(log::protocolVersion), w.u8(0),
                      w.u8(static_cast<std::uint8_t>(Access::readWrite)), w.u8(0);
               }),
         frame(log::Kind::orphan,
               [&](log::Writer& w) { w.u64(root), w.text("Inventory::ModularSystem"), w.text("sys"); }),
         frame(log::Kind::synced, [](log::Writer&) {})})
      bytes.insert(bytes.end(), f.begin(), f.end());
   return bytes;
}

// However the peer's entities come to be named by nothing here, more of them
// than the protocol allows end the link, with the same message as a flood
// of orphans: an orphan whose only name the next one takes, and a child added
// and removed without its death, by a writable copy or by an owner.
TEST(Hold, EntitiesOfThePeerThatNothingNamesAreBoundedHoweverTheyLostTheirNames) {
   struct Case {
      char const* name;
      bool atOwner;       // the owner receives; else a copy does
      std::size_t named;  // entities of the rounds still named: the last orphan
      std::function<void(Unnamed&, log::EntityId system, log::EntityId dir)> round;
   };
   std::vector<Case> const cases = {
       {"an orphan named in place of the one before", true, 1,
        [](Unnamed& u, log::EntityId, log::EntityId dir) { u.name(dir, u.orphan()); }},
       {"a copy's card added and removed", true, 0,
        [](Unnamed& u, log::EntityId system, log::EntityId) { u.cardAddedAndRemoved(system); }},
       {"an owner's card added and removed", false, 0,
        [](Unnamed& u, log::EntityId system, log::EntityId) { u.cardAddedAndRemoved(system); }},
   };
   for (Case const& c : cases) {
      std::unique_ptr<Pair<ModularSystem>> pair;  // the owner receives; its copy is what the test writes
      Session copy(Session::Side::copy);
      Session* end = &copy;
      Unnamed u{c.atOwner ? 103u : 105u, {}};
      log::EntityId system = 0, dir = 0;
      if (c.atOwner) {
         auto root = modularSystemFactory(Zef::Name("sys"));
         root->chassisIs(Zef::Name("c"))->componentIs(Zef::Name("component"), nullptr);
         pair = std::make_unique<Pair<ModularSystem>>(root, Access::readWrite);
         pair->sync();
         end = &pair->owner;
         system = end->entityId(*root);
         dir = end->entityId(*root->chassis()->component());
      } else {
         copy.mount();
         system = 5;
         deliver(copy, ownerStart(system));
         ASSERT_TRUE(copy.synced()) << c.name;
      }
      for (std::size_t i = 0; i < log::maxUnnamedOrphans + c.named; ++i) c.round(u, system, dir);
      deliver(*end, u.bytes);
      ASSERT_FALSE(end->closed()) << c.name << ": " << end->error();
      u.bytes.clear();
      c.round(u, system, dir);
      EXPECT_THROW(deliver(*end, u.bytes), log::ProtocolException) << c.name;
      EXPECT_EQ(end->error(), "more unnamed orphans than the protocol allows") << c.name;
      EXPECT_EQ(end->adapters(), 0u) << c.name;
   }
}

// The count is exact: an orphan that is named no longer counts, however often
// its name comes and goes, and counts again once it has lost its name.
TEST(Hold, AnOrphanCountsWhileNothingNamesIt) {
   auto root = modularSystemFactory(Zef::Name("sys"));
   root->chassisIs(Zef::Name("c"))->componentIs(Zef::Name("component"), nullptr);
   Pair p(root, Access::readWrite);
   p.sync();
   log::EntityId const dir = p.owner.entityId(*root->chassis()->component());
   Unnamed u{103, {}};
   for (std::size_t i = 0; i + 1 < log::maxUnnamedOrphans; ++i) u.orphan();
   log::EntityId const named = u.orphan();
   for (int i = 0; i < 10000; ++i) u.name(dir, named), u.name(dir, 0);
   u.name(dir, named);
   u.orphan();  // the last one the bound allows, since the named one does not count
   deliver(p.owner, u.bytes);
   ASSERT_FALSE(p.owner.closed()) << p.owner.error();
   EXPECT_EQ(root->chassis()->component()->entityPtr(Zef::Name("e"))->name(), "orphan");
   u.bytes.clear();
   u.name(dir, 0);
   EXPECT_THROW(deliver(p.owner, u.bytes), log::ProtocolException);
   EXPECT_EQ(p.owner.error(), "more unnamed orphans than the protocol allows");
}

}  // namespace

namespace {

// The bound is on what the peer makes this end hold: a writable copy whose
// own program removes more of the owner's entities than the bound, in one go
// between two pumps, keeps its link, and both ends agree.
TEST(Hold, RemovalsOfTheCopysOwnProgramDoNotCountAgainstTheBound) {
   auto root = modularSystemFactory(Zef::Name("sys"));
   for (std::uint32_t slot = 1; slot <= 50; ++slot)
      for (std::uint32_t n = 1; n <= 100; ++n) root->cardIs(slot)->connectorIs(n);
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, Access::readWrite);
   copy.mount();
   exchange(owner, copy);
   auto mirrored = Zef::dynamicPtrCast<ModularSystem>(copy.root());
   for (std::uint32_t slot = 1; slot <= 50; ++slot)
      for (std::uint32_t n = 1; n <= 100; ++n) mirrored->card(slot)->connectorDel(n);
   exchange(owner, copy);
   EXPECT_EQ(copy.error(), "");
   EXPECT_EQ(owner.error(), "");
   EXPECT_EQ(describe(*root), describe(*mirrored));
   EXPECT_FALSE(root->card(1)->connector(1));
}

}  // namespace

namespace {

// A writable copy whose owner's bytes are held up writes fresh member keys
// and removes each again: it sends at most a window of messages beyond the
// last the owner was heard to begin and keeps the rest as dirty state, so
// what it records of its unheard writes stays bounded however many keys it
// writes; once the owner's bytes flow, both ends agree.
TEST(Hold, UnheardWritesAreBoundedByAWindowNotByTheKeysWritten) {
   Pair p(modularSystemFactory(Zef::Name("sys")), Access::readWrite);
   p.root->portRoleIs(text("kept"), text("v"));
   p.sync();
   Zef::Ptr<ModularSystem> const mirrored = p.mirrored();
   constexpr int keys = 100000;
   std::size_t sent = 0;
   auto toOwner = [&] {  // the copy's bytes reach the owner; the owner's wait
      std::size_t const n = p.copy.pendingSize();
      p.owner.received(p.copy.pending(), n);
      p.copy.consumed(n);
      sent += n;
   };
   std::size_t const before = heapInUse();
   for (int i = 0; i < keys; ++i) {
      Zef::String8 const key(std::string_view("port" + std::to_string(i)));
      mirrored->portRoleIs(key, text("v"));
      mirrored->portRoleDel(key);
      p.copy.flow();
      if (i % 1000 == 999) toOwner();
   }
   toOwner();
   std::size_t const after = heapInUse();
   std::size_t const grown = after > before ? after - before : 0;
   EXPECT_LT(grown, std::size_t{4} << 20) << "the heap grew " << grown << " bytes; the copy sent " << sent;
   EXPECT_LT(sent, log::unheardWindow * 64) << "the copy wrote on beyond its window";
   EXPECT_FALSE(p.copy.closed()) << p.copy.error();
   EXPECT_FALSE(p.owner.closed()) << p.owner.error();
   p.sync();
   EXPECT_EQ(describe(*p.root), describe(*mirrored));
   EXPECT_EQ(p.root->portRole(text("kept")), "v");
   EXPECT_FALSE(p.root->portRole(text("port0")).length());
}

}  // namespace
