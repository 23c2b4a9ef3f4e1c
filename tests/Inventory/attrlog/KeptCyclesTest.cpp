// What a peer leaves in reference cycles: entities of the peer's that only
// each other hold, outside this end's tree and program, count against the
// bound on what the peer makes this end keep, and go when the session ends.

#include "Populated.h"

#include <sys/socket.h>

#include <functional>
#include <memory>

#include <Siblings/FruBase.h>
#include <Zef/attrlog/Link.h>

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

// An owner and a writable copy over a socket pair, both with a cardplane
// connector and a component directory in their tree.
struct Linked {
   Zef::Ptr<ModularSystem> root = modularSystemFactory(Zef::Name("sys"));
   std::unique_ptr<log::Link> owner, copy;
   Linked() {
      auto chassis = root->chassisIs(Zef::Name("c"));
      chassis->cardplaneIs(Zef::Name("p"))->pairedConnectorIs(PlaneConnectorId(1, 1));
      chassis->componentIs(Zef::Name("component"), nullptr);
      int fds[2];
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      owner = std::make_unique<log::Link>(fds[0]);
      copy = std::make_unique<log::Link>(fds[1]);
      owner->publish(root, Access::readWrite);
      copy->mount();
      pump();
   }
   void pump() {
      for (int i = 0; i < 200 && (owner->wantsWrite() || copy->wantsWrite() || i < 4); ++i) {
         owner->pump();
         copy->pump();
      }
   }
   Zef::Ptr<ModularSystem> mirrored() const { return Zef::dynamicPtrCast<ModularSystem>(copy->root()); }
};

Zef::Ptr<PairedPlaneConnector> treeConnector(ModularSystem& s) {
   return s.chassis()->cardplane()->pairedConnector(PlaneConnectorId(1, 1));
}

// A cycle that the copy's program makes outside its tree and names from the
// tree in place of the one before, so that the one before is named by
// nothing but itself; the copy's program keeps what it made, and takes its
// own cycles apart at the end.
struct Cycle {
   char const* name;
   std::size_t entities;  // made a round
   std::function<void(ModularSystem& copy, std::uint32_t round, std::vector<Zef::Ptr<Zef::Entity>>& made)>
       make;
   // What the owner's tree names now; unnamed() lets it go there.
   std::function<Zef::Entity*(ModularSystem& owner)> named;
   std::function<void(ModularSystem& owner)> unnamed;
   std::function<void(Zef::Entity& made)> takeApart;
};

std::vector<Cycle> cycles() {
   auto connector = [](std::uint32_t round, std::uint32_t n) {
      return Zef::create<PairedPlaneConnector>(PlaneConnectorId(1 + round % 8, n));
   };
   auto connectorNamed = [](ModularSystem& s) -> Zef::Entity* { return treeConnector(s)->peer().ptr(); };
   auto unnameConnector = [](ModularSystem& s) { treeConnector(s)->peerIs(nullptr); };
   auto unpeer = [](Zef::Entity& e) { static_cast<PairedPlaneConnector&>(e).peerIs(nullptr); };
   return {
       {"paired connectors, each the other's peer", 2,
        [=](ModularSystem& s, std::uint32_t round, std::vector<Zef::Ptr<Zef::Entity>>& made) {
           auto a = connector(round, 1), b = connector(round, 2);
           a->peerIs(b);
           b->peerIs(a);
           treeConnector(s)->peerIs(a);
           made.emplace_back(a), made.emplace_back(b);
        },
        connectorNamed, unnameConnector, unpeer},
       {"a connector its own peer", 1,
        [=](ModularSystem& s, std::uint32_t round, std::vector<Zef::Ptr<Zef::Entity>>& made) {
           auto a = connector(round, 1);
           a->peerIs(a);
           treeConnector(s)->peerIs(a);
           made.emplace_back(a);
        },
        connectorNamed, unnameConnector, unpeer},
       {"a directory whose entity pointer names itself", 1,
        [](ModularSystem& s, std::uint32_t, std::vector<Zef::Ptr<Zef::Entity>>& made) {
           auto d = Zef::create<Zef::Dir>(Zef::Name("d"));
           d->entityPtrIs(Zef::Name("self"), d);
           s.chassis()->component()->entityPtrIs(Zef::Name("e"), d);
           made.emplace_back(d);
        },
        [](ModularSystem& s) { return s.chassis()->component()->entityPtr(Zef::Name("e")).ptr(); },
        [](ModularSystem& s) { s.chassis()->component()->entityPtrDel(Zef::Name("e")); },
        [](Zef::Entity& e) { static_cast<Zef::Dir&>(e).entityPtrDel(Zef::Name("self")); }},
   };
}

// Rounds until the copy's program has made `entities` entities, pumping
// both ends every few rounds.
void makeRounds(Linked& l, Cycle const& c, std::size_t entities, std::vector<Zef::Ptr<Zef::Entity>>& made) {
   Zef::Ptr<ModularSystem> const mirrored = l.mirrored();
   for (std::uint32_t round = 0; round * c.entities < entities && l.owner->isOpen(); ++round) {
      c.make(*mirrored, round, made);
      if (round % 64 == 63) l.pump();
   }
   l.pump();
}

void takeApart(Cycle const& c, std::vector<Zef::Ptr<Zef::Entity>>& made) {
   for (auto& e : made) c.takeApart(*e);
   made.clear();
}

// The owner's program takes apart the cycle that its tree names.
void unname(Cycle const& c, ModularSystem& owner) {
   Zef::Ptr<Zef::Entity> const held(c.named(owner));
   c.unnamed(owner);
   if (held) c.takeApart(*held);
}

// More than the bound of such entities ends the link, as unnamed orphans do,
// however their references run.
TEST(KeptCycles, TheBoundCountsThePeersEntitiesThatOnlyEachOtherHold) {
   for (Cycle const& c : cycles()) {
      Linked l;
      ASSERT_TRUE(l.copy->synced()) << c.name;
      std::vector<Zef::Ptr<Zef::Entity>> made;
      makeRounds(l, c, 3 * log::maxUnnamedOrphans, made);
      EXPECT_FALSE(l.owner->isOpen()) << c.name;
      EXPECT_EQ(l.owner->error(), "more unnamed orphans than the protocol allows") << c.name;
      unname(c, *l.root);
      takeApart(c, made);
   }
}

// Within the bound the link goes on; when it ends, however it ends, what the
// peer left only in cycles goes with it, and what the owner's tree names stays.
TEST(KeptCycles, WhatOnlyTheSessionKeepsOfThePeersGoesWhenItEnds) {
   for (bool const destroyed : {false, true}) {
      for (Cycle const& c : cycles()) {
         std::string const name = std::string(c.name) + (destroyed ? ", link destroyed" : ", link closed");
         Linked l;
         std::vector<Zef::Ptr<Zef::Entity>> made;
         makeRounds(l, c, c.entities, made);
         Watch first(c.named(*l.root));
         ASSERT_TRUE(first.alive()) << name;
         makeRounds(l, c, log::maxUnnamedOrphans / 2, made);
         Watch last(c.named(*l.root));
         ASSERT_TRUE(l.owner->isOpen()) << name << ": " << l.owner->error();
         EXPECT_TRUE(first.alive()) << name << ": the peer may name it again while the link lasts";
         if (destroyed) {
            l.owner = nullptr;
         } else {
            l.owner->close("closed by the test");
         }
         EXPECT_FALSE(first.alive()) << name;
         EXPECT_TRUE(last.alive()) << name << ": the owner's tree names it";
         unname(c, *l.root);
         EXPECT_FALSE(last.alive()) << name;
         l.copy = nullptr;
         takeApart(c, made);
      }
   }
}

// A peer's round outside this end's tree: an orphan directory, an orphan
// FRU whose component directory is made for it, and the directory naming
// the FRU. The FRU holds its component and the directory holds the FRU
// through their rows; the component holds the directory it was made for.
struct MadeForRound {
   char const* name;
   char const* dirType;
   char const* fruType;
   std::function<void(log::Writer&, std::uint32_t round)> fruKey;
   std::function<void(log::Writer&, log::EntityId fru)> named;  // the directory's attribute naming the FRU
};

std::vector<MadeForRound> madeForRounds() {
   auto slot = [](log::Writer& w, std::uint32_t round) { w.u32(1 + round % 1000); };
   return {
       {"a card named by an entity pointer", "Inventory::MainPowerDomain", "Inventory::Card", slot,
        [](log::Writer& w, log::EntityId fru) {
           w.i32(Zef::Dir::Attr::entityPtr.id), w.text("k"), w.u64(fru);
        }},
       {"a card named by an entity reference", "Inventory::MainPowerDomain", "Inventory::Card", slot,
        [](log::Writer& w, log::EntityId fru) {
           w.i32(Zef::Dir::Attr::entityRef.id), w.text("k"), w.boolean(false), w.boolean(true), w.u64(fru);
        }},
       {"a chassis named by an entity pointer", "Inventory::PreMainPowerDomain", "Inventory::Chassis",
        [](log::Writer& w, std::uint32_t) { w.text("chassis"); },
        [](log::Writer& w, log::EntityId fru) {
           w.i32(Zef::Dir::Attr::entityPtr.id), w.text("k"), w.u64(fru);
        }},
   };
}

// A writable copy's frames, written as a peer would send them.
struct RawPeer {
   log::EntityId next = 103;  // of the copy's series, above what the copy gave
   std::vector<char> bytes;
   void round(MadeForRound const& r, std::uint32_t n) {
      log::EntityId const dir = next, fru = next + 4, component = next + 8;
      next += 12;
      append(frame(log::Kind::orphan, [&](log::Writer& w) { w.u64(dir), w.text(r.dirType), w.text("d"); }));
      append(
          frame(log::Kind::orphan, [&](log::Writer& w) { w.u64(fru), w.text(r.fruType), r.fruKey(w, n); }));
      append(attributeFrame(fru, [&](log::Writer& w) {
         w.i32(Inventory::FruBase::Attr::component.id), w.text("component"), w.u64(dir), w.u64(component);
      }));
      append(attributeFrame(dir, [&](log::Writer& w) { r.named(w, fru); }));
   }
   void append(std::vector<char> const& f) { bytes.insert(bytes.end(), f.begin(), f.end()); }
   void deliver(Session& to) {
      for (std::size_t at = 0; at < bytes.size() && !to.closed(); at += 65536) {
         try {
            to.received(bytes.data() + at, std::min<std::size_t>(65536, bytes.size() - at));
         } catch (log::ProtocolException const&) {
         }
      }
      bytes.clear();
   }
};

// Cycles that a directory's made-for tie closes count against the bound,
// however the directory names the FRU, and what such rounds left within the
// bound goes when the session ends.
TEST(KeptCycles, CyclesThroughTheDirectoryAComponentWasMadeForAreCountedAndGoWithTheSession) {
   for (MadeForRound const& r : madeForRounds()) {
      for (bool const pastTheBound : {false, true}) {
         SCOPED_TRACE(std::string(r.name) + (pastTheBound ? ", past the bound" : ", within it"));
         auto root = modularSystemFactory(Zef::Name("sys"));
         Session owner(Session::Side::owner), copy(Session::Side::copy);
         owner.publish(root, Access::readWrite);
         copy.mount();
         exchange(owner, copy);
         RawPeer peer;
         std::uint32_t rounds = 0;
         std::uint32_t const most = pastTheBound ? log::maxUnnamedOrphans : 100;
         for (; rounds < most && !owner.closed(); ++rounds) {
            peer.round(r, rounds);
            if (rounds % 64 == 63) peer.deliver(owner);
         }
         peer.deliver(owner);
         if (pastTheBound) {
            EXPECT_TRUE(owner.closed());
            EXPECT_EQ(owner.error(), "more unnamed orphans than the protocol allows");
            continue;
         }
         ASSERT_FALSE(owner.closed()) << owner.error();
         std::vector<std::unique_ptr<Watch>> made;
         for (Zef::Ptr<Zef::Entity> const& e : owner.entities())
            if (e->fwkType() != root->fwkType()) made.push_back(std::make_unique<Watch>(e.ptr()));
         ASSERT_EQ(made.size(), std::size_t{3} * rounds);
         owner.close();
         std::size_t alive = 0;
         for (auto const& w : made) alive += w->alive();
         EXPECT_EQ(alive, 0u) << "of the " << made.size() << " entities of the peer's rounds";
      }
   }
}

// An honest case: a writable copy sets a connector as its own peer, and
// another copy's chassis replacement, which the owner applies after it, takes
// the connector out of every tree without its death. Each copy holds its
// connector only through the session, and lets it go when the session ends.
TEST(KeptCycles, AConnectorItsOwnPeerThatLeftTheTreeGoesWithTheSession) {
   auto root = modularSystemFactory(Zef::Name("sys"));
   Zef::Ptr<PairedPlaneConnector> const x = root->chassisIs(Zef::Name("c"))
                                                ->cardplaneIs(Zef::Name("p"))
                                                ->pairedConnectorIs(PlaneConnectorId(1, 1));
   Session ownerA(Session::Side::owner), ownerB(Session::Side::owner);
   auto copyA = std::make_unique<Session>(Session::Side::copy);
   auto copyB = std::make_unique<Session>(Session::Side::copy);
   ownerA.publish(root, Access::readWrite);
   ownerB.publish(root, Access::readWrite);
   copyA->mount();
   copyB->mount();
   exchange(ownerA, *copyA);
   exchange(ownerB, *copyB);
   auto mirroredA = Zef::dynamicPtrCast<ModularSystem>(copyA->root());
   auto mirroredB = Zef::dynamicPtrCast<ModularSystem>(copyB->root());
   Watch atA(treeConnector(*mirroredA).ptr()), atB(treeConnector(*mirroredB).ptr());
   treeConnector(*mirroredA)->peerIs(treeConnector(*mirroredA));
   mirroredB->chassisIs(Zef::Name("c2"));
   auto deliver = [](Session& from, Session& to) {
      from.flow();
      std::string const bytes(from.pending(), from.pendingSize());
      from.consumed(bytes.size());
      to.received(bytes.data(), bytes.size());
   };
   deliver(*copyA, ownerA);  // the owner applies A's peer first
   deliver(*copyB, ownerB);  // and B's chassis after it
   exchange(ownerA, *copyA);
   exchange(ownerB, *copyB);
   ASSERT_EQ(describe(*root), describe(*mirroredA));
   ASSERT_EQ(describe(*root), describe(*mirroredB));
   EXPECT_EQ(x->peer(), x) << "the owner applied A's peer";
   EXPECT_EQ(root->chassis()->name(), "c2") << "and B's chassis after it";
   ASSERT_TRUE(atA.alive());
   ASSERT_TRUE(atB.alive());
   copyA = nullptr;
   copyB = nullptr;
   EXPECT_FALSE(atA.alive()) << "copy A's connector outlived its session";
   EXPECT_FALSE(atB.alive()) << "copy B's connector outlived its session";
   x->peerIs(nullptr);  // the owner's program holds its own
}

}  // namespace
