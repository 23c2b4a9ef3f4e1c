// What a peer leaves in reference cycles: entities of the peer's that only
// each other hold, outside this end's tree and program, count against the
// bound on what the peer makes this end keep, and go when the session ends.

#include "Populated.h"

#include <sys/socket.h>

#include <functional>
#include <memory>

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
