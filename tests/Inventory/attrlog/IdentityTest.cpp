// An entity keeps its identity while either end can name it: a program that
// takes an entity out of its tree and names it names the entity the other
// end holds, which keeps everything it held, and later writes into it reach
// both ends. Nothing that an end only read travels back as its write.
// Through real bytes, over a socket pair, with default buffers and with the
// smallest ones.

#include "Populated.h"

#include <sys/socket.h>

#include <memory>
#include <string>

#include <Zef/attrlog/Link.h>

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

Zef::String8 text(std::string const& s) { return Zef::String8(std::string_view(s)); }

// An owner and a writable copy over a socket pair: default buffers, or 2 KB
// sockets and outputs that hold one block.
struct Ends {
   Zef::Ptr<ModularSystem> root = modularSystemFactory(Zef::Name("sys"));
   std::unique_ptr<log::Link> owner, copy;
   explicit Ends(bool smallest) {
      root->chassisIs(Zef::Name("c"))->componentIs(Zef::Name("comp"), nullptr);
      root->chassis()->cardSlotIs(3)->slotTypeIs(text("first"));
      int fds[2];
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      if (smallest) {
         int const size = 2048;
         for (int fd : fds) {
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
         }
      }
      owner = std::make_unique<log::Link>(fds[0]);
      copy = std::make_unique<log::Link>(fds[1]);
      if (smallest) {
         owner->softLimitIs(1);
         copy->softLimitIs(1);
      }
      owner->publish(root, log::Access::readWrite);
      copy->mount();
      quiet();
   }
   ~Ends() {
      clearCycles(*root);
      if (auto m = mirrored()) clearCycles(*m);
   }
   Zef::Ptr<ModularSystem> mirrored() const { return Zef::dynamicPtrCast<ModularSystem>(copy->root()); }
   // Pumps both ends until both are quiet; answers whether they went quiet.
   bool quiet(int rounds = 400000) {
      for (int round = 0, still = 0; round < rounds; ++round) {
         owner->pump();
         copy->pump();
         still = owner->wantsWrite() || copy->wantsWrite() ? 0 : still + 1;
         if (still == 3) return true;
      }
      return false;
   }
   void expectSettled() {
      EXPECT_TRUE(quiet());
      EXPECT_EQ(owner->error(), "");
      EXPECT_EQ(copy->error(), "");
      EXPECT_TRUE(owner->isOpen() && copy->isOpen());
      EXPECT_EQ(describe(*root), describe(*mirrored()));
   }
};

Zef::Dir& comp(ModularSystem const& s) { return *s.chassis()->component(); }
template <class It>
std::size_t count(It it) {
   std::size_t n = 0;
   for (; it; it.advance()) ++n;
   return n;
}
Zef::Ptr<Zef::Dir> namedDir(ModularSystem const& s, char const* k) {
   return Zef::dynamicPtrCast<Zef::Dir>(comp(s).entityPtr(Zef::Name(k)));
}

// The owner makes a directory with entries and keeps it; before it has
// arrived whole, the copy's program takes it out of its tree and names it.
// The owner's directory keeps every entry, at the owner too, and both ends
// name one directory that a later write of either end reaches.
TEST(Identity, TheOwnersDirectoryStaysWholeWhenTheCopyTakesItOutAndNamesIt) {
   struct Case {
      char const* what;
      bool smallest;
      int entries;
      std::size_t length;
   } const cases[] = {
       {"two long entries and a short one", false, 0, 300 * 1024},
       {"two long entries and a short one, smallest buffers", true, 0, 300 * 1024},
       {"50,000 entries", false, 50000, 8},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      Ends s(c.smallest);
      Zef::Ptr<Zef::Dir> const q = comp(*s.root).subdirIs(Zef::Name("q"));
      if (c.entries == 0) {
         q->entryStateIs(Zef::Name("a"), text(std::string(c.length, 'a')));
         q->entryStateIs(Zef::Name("b"), text(std::string(c.length, 'b')));
         q->entryStateIs(Zef::Name("c"), text("c"));
      } else {
         for (int i = 0; i < c.entries; ++i)
            q->entryStateIs(Zef::Name("e" + std::to_string(i)), text(std::string(c.length, 'x')));
      }
      std::size_t const entries = count(q->entryStateIter());
      s.owner->pump();
      s.copy->pump();
      auto mirror = s.mirrored();
      Zef::Ptr<Zef::Dir> const there = comp(*mirror).subdirDel(Zef::Name("q"));
      ASSERT_TRUE(there);
      comp(*mirror).entityPtrIs(Zef::Name("k"), there);
      s.expectSettled();
      EXPECT_EQ(count(q->entryStateIter()), entries);
      EXPECT_EQ(namedDir(*s.root, "k"), q);
      EXPECT_EQ(namedDir(*mirror, "k"), there);
      EXPECT_EQ(count(there->entryStateIter()), entries);
      EXPECT_EQ(describe(*q), describe(*there));
      q->entryIs(Zef::Name("later"), text("owner"));
      there->entryIs(Zef::Name("later2"), text("copy"));
      s.expectSettled();
      EXPECT_EQ(there->entry(Zef::Name("later")), text("owner"));
      EXPECT_EQ(q->entry(Zef::Name("later2")), text("copy"));
   }
}

// Both ends take card slot 3 out of the tree and name it; the owner writes
// its type, the copy its label. Each end's write survives at both.
TEST(Identity, BothEndsTakeASlotOutAndNameItAndEachKeepsWhatItWrote) {
   for (bool const smallest : {false, true}) {
      SCOPED_TRACE(smallest ? "smallest buffers" : "default buffers");
      Ends s(smallest);
      auto mirror = s.mirrored();
      Zef::Ptr<CardSlotDesc> const mine = s.root->chassis()->cardSlotDel(3);
      Zef::Ptr<CardSlotDesc> const theirs = mirror->chassis()->cardSlotDel(3);
      comp(*s.root).entityPtrIs(Zef::Name("o"), mine);
      comp(*mirror).entityPtrIs(Zef::Name("c"), theirs);
      mine->slotTypeIs(text("owner's"));
      theirs->labelIs(7);
      s.expectSettled();
      for (ModularSystem const* end : {s.root.ptr(), mirror.ptr()}) {
         for (char const* k : {"o", "c"}) {
            auto const slot = Zef::dynamicPtrCast<CardSlotDesc>(comp(*end).entityPtr(Zef::Name(k)));
            ASSERT_TRUE(slot) << k;
            EXPECT_EQ(slot->slotType(), text("owner's")) << k;
            EXPECT_EQ(slot->label(), 7u) << k;
         }
      }
      EXPECT_EQ(comp(*s.root).entityPtr(Zef::Name("c")), mine);
      EXPECT_EQ(comp(*mirror).entityPtr(Zef::Name("o")), theirs);
   }
}

// The copy moves a directory out of its tree and names it while the owner
// writes one of its entries: the owner's entry survives at both ends.
TEST(Identity, TheOwnersWriteIntoADirectoryTheCopyTakesOutSurvives) {
   for (bool const smallest : {false, true}) {
      SCOPED_TRACE(smallest ? "smallest buffers" : "default buffers");
      Ends s(smallest);
      Zef::Ptr<Zef::Dir> const q = comp(*s.root).subdirIs(Zef::Name("q"));
      q->entryIs(Zef::Name("e"), text("old"));
      EXPECT_TRUE(s.quiet());
      auto mirror = s.mirrored();
      Zef::Ptr<Zef::Dir> const there = comp(*mirror).subdirDel(Zef::Name("q"));
      comp(*mirror).entityPtrIs(Zef::Name("k"), there);
      q->entryIs(Zef::Name("e"), text("new"));
      s.expectSettled();
      EXPECT_EQ(q->entry(Zef::Name("e")), text("new"));
      EXPECT_EQ(there->entry(Zef::Name("e")), text("new"));
   }
}

// Crossed chains: the owner takes p/x out and names it while the copy takes
// p out and names p/x and p; then the owner writes into x. The link goes
// quiet, both ends agree, and every name that a program wrote stands.
TEST(Identity, CrossedChainsGoQuietAndKeepEveryName) {
   for (bool const smallest : {false, true}) {
      SCOPED_TRACE(smallest ? "smallest buffers" : "default buffers");
      Ends s(smallest);
      comp(*s.root).subdirIs(Zef::Name("p"))->subdirIs(Zef::Name("x"));
      EXPECT_TRUE(s.quiet());
      auto mirror = s.mirrored();
      Zef::Ptr<Zef::Dir> const x = comp(*s.root).subdir(Zef::Name("p"))->subdirDel(Zef::Name("x"));
      comp(*s.root).entityPtrIs(Zef::Name("ko"), x);
      Zef::Ptr<Zef::Dir> const cp = comp(*mirror).subdirDel(Zef::Name("p"));
      comp(*mirror).entityPtrIs(Zef::Name("k2"), cp->subdir(Zef::Name("x")));
      comp(*mirror).entityPtrIs(Zef::Name("k3"), cp);
      s.copy->pump();
      x->entryIs(Zef::Name("e"), text("owner"));
      s.expectSettled();
      for (ModularSystem const* end : {s.root.ptr(), mirror.ptr()}) {
         for (char const* k : {"ko", "k2", "k3"}) EXPECT_TRUE(namedDir(*end, k)) << k;
         auto const ko = namedDir(*end, "ko");
         ASSERT_TRUE(ko);
         EXPECT_EQ(ko->entry(Zef::Name("e")), text("owner"));
      }
      EXPECT_EQ(namedDir(*s.root, "ko"), x);
      EXPECT_EQ(namedDir(*mirror, "k3"), cp);
   }
}

// A reactor of the copy takes the directory that arrives out of the tree and
// names it: the directory stays mirrored, and every later entry the owner
// writes into it reaches the copy.
TEST(Identity, ADirectoryAReactorTakesOutAsItArrivesStaysMirrored) {
   struct TakesOut final : Zef::Dir::NotifieeConst {
      void onSubdir(Zef::Name name) override {
         if (name != Zef::Name("p")) return;
         Zef::Ptr<Zef::Dir> const d = Zef::Ptr<Zef::Dir>(const_cast<Zef::Dir*>(notifier().ptr()));
         if (Zef::Ptr<Zef::Dir> const p = d->subdirDel(name)) d->entityPtrIs(Zef::Name("k"), p);
      }
   };
   for (int const entries : {400, 20000}) {
      SCOPED_TRACE(entries);
      Ends s(false);
      auto const reactor = Zef::create<TakesOut>();
      reactor->isRegisteredNotifieeIs(true);
      reactor->notifierIs(Zef::Ptr<Zef::Dir>(&comp(*s.mirrored())));
      reactor->isWeakReferenceIs(true);
      Zef::Ptr<Zef::Dir> const p = comp(*s.root).subdirIs(Zef::Name("p"));
      for (int i = 0; i < entries; ++i) p->entryIs(Zef::Name("e" + std::to_string(i)), text("v"));
      s.expectSettled();
      p->entryIs(Zef::Name("later"), text("v"));
      s.expectSettled();
      auto const there = namedDir(*s.mirrored(), "k");
      EXPECT_FALSE(comp(*s.mirrored()).subdir(Zef::Name("p")));
      ASSERT_TRUE(there);
      EXPECT_EQ(count(there->entryIter()), static_cast<std::size_t>(entries) + 1);
      EXPECT_EQ(namedDir(*s.root, "k"), p);
      reactor->notifierIs(nullptr);
   }
}

}  // namespace

namespace {

// A relay: the far copy takes the owner's slot out of its tree and names it.
// At the relay the slot lives on as its copy of the owner's entity, so it is
// not reported dead to the far copy: all three ends name one slot each, and a
// later write of the owner's into it reaches both copies.
TEST(Identity, ARelayKeepsTheEntityItHoldsForItsOwnerAlive) {
   auto root = modularSystemFactory(Zef::Name("sys"));
   root->chassisIs(Zef::Name("c"))->componentIs(Zef::Name("comp"), nullptr);
   Zef::Ptr<CardSlotDesc> const slot = root->chassis()->cardSlotIs(3);
   Session owner(Session::Side::owner), relayIn(Session::Side::copy);
   owner.publish(root, log::Access::readWrite);
   relayIn.mount();
   exchange(owner, relayIn);
   auto relayed = Zef::dynamicPtrCast<ModularSystem>(relayIn.root());
   Session relayOut(Session::Side::owner), far(Session::Side::copy);
   relayOut.publish(relayed, log::Access::readWrite);
   far.mount();
   exchange(relayOut, far);
   auto farRoot = Zef::dynamicPtrCast<ModularSystem>(far.root());

   Zef::Ptr<CardSlotDesc> const there = farRoot->chassis()->cardSlotDel(3);
   comp(*farRoot).entityPtrIs(Zef::Name("k"), there);
   for (int i = 0; i < 8; ++i) {
      exchange(relayOut, far);
      exchange(owner, relayIn);
   }
   for (Session const* s : {&owner, &relayIn, &relayOut, &far}) EXPECT_EQ(s->error(), "");
   EXPECT_EQ(comp(*farRoot).entityPtr(Zef::Name("k")), there);
   Zef::Ptr<Zef::Entity> const atRelay = comp(*relayed).entityPtr(Zef::Name("k"));
   ASSERT_TRUE(atRelay);
   EXPECT_EQ(relayOut.entityId(*atRelay), far.entityId(*there));
   EXPECT_NE(relayIn.entityId(*atRelay), 0u) << "still the owner's slot";
   EXPECT_EQ(comp(*root).entityPtr(Zef::Name("k")), slot);
   slot->slotTypeIs(text("later"));
   for (int i = 0; i < 4; ++i) {
      exchange(owner, relayIn);
      exchange(relayOut, far);
   }
   EXPECT_EQ(there->slotType(), text("later"));
   EXPECT_EQ(describe(*root), describe(*relayed));
   EXPECT_EQ(describe(*root), describe(*farRoot));
}

// A program that writes into an entity whose first copy is still on its way
// keeps its write: the state that the first copy carries is not a write of
// the peer's, so it does not replace one. The card's long type keeps its
// later rows on their way while the program writes; either end can be the
// one that made the card.
TEST(Identity, AWriteIntoAnEntityWhoseFirstCopyIsArrivingStays) {
   for (bool const smallest : {false, true}) {
      for (bool const copyMakes : {false, true}) {
         SCOPED_TRACE(std::string(copyMakes ? "the copy makes the card" : "the owner makes the card") +
                      (smallest ? ", smallest buffers" : ""));
         Ends s(smallest);
         ModularSystem& maker = copyMakes ? *s.mirrored() : *s.root;
         log::Link& from = copyMakes ? *s.copy : *s.owner;
         log::Link& to = copyMakes ? *s.owner : *s.copy;
         ModularSystem& writer = copyMakes ? *s.root : *s.mirrored();
         maker.cardIs(5)->cardTypeIs(text(std::string(300 * 1024, 't')));
         for (int i = 0; i < 1000 && !writer.card(5); ++i) {
            from.pump();
            to.pump();
         }
         Zef::Ptr<Card> const card = writer.card(5);
         ASSERT_TRUE(card);
         ASSERT_NE(card->cardType().length(), 300u * 1024) << "the first copy is still on its way";
         card->generationIdMarkerIs(7);
         s.expectSettled();
         EXPECT_EQ(s.root->card(5)->generationIdMarker(), 7u);
         EXPECT_EQ(s.mirrored()->card(5)->generationIdMarker(), 7u);
         EXPECT_EQ(s.root->card(5)->cardType().length(), 300u * 1024);
      }
   }
}

}  // namespace
