// Both ends make a new child at one key at once: the copy's child wins at
// both ends, and the owner's, which left its tree, is still the one its
// program holds. A reference the owner writes to its own child, before or
// after the race, names that entity at both ends (outside both trees): the
// owner's write is not undone, and an owner's reactor that insists on it goes
// quiet. Through real bytes over a socket pair.

#include "Populated.h"

#include <sys/socket.h>

#include <functional>
#include <memory>

#include <Zef/attrlog/Link.h>
#include <Zef/attrlog/LinkSession.h>

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

PlaneConnectorId const first{1, 1};
PlaneConnectorId const second{2, 1};

Zef::Ptr<ModularSystem> tree() {
   auto root = modularSystemFactory(Zef::Name("sys"));
   auto chassis = root->chassisIs(Zef::Name("c"));
   chassis->componentIs(Zef::Name("dir"), nullptr);
   for (SlotId slot : {1, 2}) chassis->cardSlotIs(slot);
   chassis->cardplaneIs(Zef::Name("plane"))->pairedConnectorIs(first);
   root->cardIs(1)->slotDescIs(chassis->cardSlot(1));
   return root;
}

struct Sockets {
   Zef::Ptr<ModularSystem> root = tree();
   std::unique_ptr<log::Link> owner, copy;
   Sockets() {
      int fds[2];
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      owner = std::make_unique<log::Link>(fds[0]);
      copy = std::make_unique<log::Link>(fds[1]);
      owner->publish(root, log::Access::readWrite);
      copy->mount();
      EXPECT_LT(pump(), 100);
   }
   Zef::Ptr<ModularSystem> mirrored() const { return Zef::dynamicPtrCast<ModularSystem>(copy->root()); }
   // Pumps both ends until both are quiet; answers the rounds it took.
   int pump(int rounds = 2000) {
      int round = 0;
      for (int quiet = 0; round < rounds && quiet < 3; ++round) {
         owner->pump();
         copy->pump();
         quiet = owner->wantsWrite() || copy->wantsWrite() ? 0 : quiet + 1;
      }
      return round;
   }
   // The race: the owner's bytes reach the copy, which passes over the
   // owner's member since its own is unheard; then the copy's reach the owner,
   // which puts the copy's child in place of its own.
   void cross() {
      owner->pump();
      copy->pump();
      owner->pump();
   }
};

// A new child that both ends make at one key, and the owner's reference to
// the one it made.
struct Case {
   char const* name;
   std::function<Zef::Ptr<Zef::Entity>(ModularSystem&)> make;
   std::function<void(ModularSystem&, Zef::Ptr<Zef::Entity> const&)> point;
   std::function<Zef::Entity const*(ModularSystem const&)> named;
   bool sameBreath;  // the owner points at its child before any byte moves
};

Zef::Dir& dir(ModularSystem const& s) { return *s.chassis()->component(); }

std::vector<Case> cases() {
   auto slotDesc = [](ModularSystem& s, Zef::Ptr<Zef::Entity> const& e) {
      s.card(1)->slotDescIs(Zef::dynamicPtrCast<CardSlotDesc>(e));
   };
   auto card1Slot = [](ModularSystem const& s) -> Zef::Entity const* { return s.card(1)->slotDesc().ptr(); };
   auto entityPtr = [](ModularSystem& s, Zef::Ptr<Zef::Entity> const& e) {
      dir(s).entityPtrIs(Zef::Name("k"), e);
   };
   auto pointee = [](ModularSystem const& s) -> Zef::Entity const* {
      return dir(s).entityPtr(Zef::Name("k")).ptr();
   };
   auto newSlot = [](ModularSystem& s) -> Zef::Ptr<Zef::Entity> { return s.chassis()->cardSlotIs(5); };
   return {
       {"slotDesc to a card slot made at both ends", newSlot, slotDesc, card1Slot, false},
       {"slotDesc to a card slot made at both ends in the same breath", newSlot, slotDesc, card1Slot, true},
       {"entityPtr naming a new card", [](ModularSystem& s) -> Zef::Ptr<Zef::Entity> { return s.cardIs(5); },
        entityPtr, pointee, true},
       {"a connector's peer naming a new connector",
        [](ModularSystem& s) -> Zef::Ptr<Zef::Entity> {
           return s.chassis()->cardplane()->pairedConnectorIs(second);
        },
        [](ModularSystem& s, Zef::Ptr<Zef::Entity> const& e) {
           s.chassis()->cardplane()->pairedConnector(first)->peerIs(Zef::dynamicPtrCast<PlaneConnector>(e));
        },
        [](ModularSystem const& s) -> Zef::Entity const* {
           return s.chassis()->cardplane()->pairedConnector(first)->peer().ptr();
        },
        true},
       {"entityPtr naming a card's component made at both ends",
        [](ModularSystem& s) -> Zef::Ptr<Zef::Entity> {
           return s.card(1)->componentIs(Zef::Name("comp"), nullptr);
        },
        entityPtr, pointee, false},
   };
}

TEST(SameKeyRace, TheOwnersReferenceToItsReplacedChildHoldsAtBothEnds) {
   for (Case const& c : cases()) {
      Sockets s;
      auto mirror = s.mirrored();
      ASSERT_TRUE(s.copy->synced()) << c.name;
      Zef::Ptr<Zef::Entity> const made = c.make(*s.root);
      if (c.sameBreath) c.point(*s.root, made);
      c.make(*mirror);
      s.cross();
      if (!c.sameBreath) c.point(*s.root, made);
      EXPECT_LT(s.pump(), 100) << c.name << ": never quiet";
      EXPECT_TRUE(s.owner->isOpen()) << c.name << ": " << s.owner->error();
      EXPECT_TRUE(s.copy->isOpen()) << c.name << ": " << s.copy->error();
      // The copy's child stands at the key at both ends.
      EXPECT_EQ(describe(*s.root), describe(*mirror)) << c.name;
      // The owner's write stands: both name the owner's child, outside both trees.
      EXPECT_EQ(c.named(*s.root), made.ptr()) << c.name;
      ASSERT_NE(c.named(*mirror), nullptr) << c.name;
      EXPECT_FALSE(c.named(*mirror)->parent()) << c.name;
      EXPECT_EQ(pathOf(c.named(*mirror)), pathOf(made.ptr())) << c.name;
      // Later changes to that child reach the copy's entity for it.
      if (auto* slot = dynamic_cast<CardSlotDesc*>(made.ptr())) {
         slot->slotTypeIs(text("later"));
         s.pump();
         EXPECT_EQ(dynamic_cast<CardSlotDesc const*>(c.named(*mirror))->slotType(), text("later")) << c.name;
      }
   }
}

// Re-asserts card 1's slot whenever anything else is set.
struct Insists final : Card::NotifieeConst {
   Zef::Ptr<CardSlotDesc> slot;
   int runs = 0;
   void onSlotDesc() override {
      ++runs;
      auto card = Zef::Ptr<Card>(const_cast<Card*>(notifier().ptr()));
      if (card->slotDesc() != slot) card->slotDescIs(slot);
   }
};

TEST(SameKeyRace, AnOwnersReactorThatInsistsOnItsReferenceGoesQuiet) {
   Sockets s;
   auto insists = Zef::create<Insists>();
   insists->isRegisteredNotifieeIs(true);
   insists->notifierIs(s.root->card(1));
   insists->slot = s.root->chassis()->cardSlotIs(5);
   s.mirrored()->chassis()->cardSlotIs(5);
   s.cross();
   s.root->card(1)->slotDescIs(insists->slot);
   EXPECT_LT(s.pump(), 100);
   EXPECT_LE(insists->runs, 2);
   EXPECT_TRUE(s.owner->isOpen() && s.copy->isOpen()) << s.owner->error() << s.copy->error();
   EXPECT_EQ(pathOf(s.mirrored()->card(1)->slotDesc().ptr()), pathOf(insists->slot.ptr()));
   insists->notifierIs(nullptr);
}

// More new children than the bound on what the peer can make an end hold,
// made at both ends at once: the copy holds as many of the owner's as the
// bound allows and passes over the rest as it would any member, and the
// session goes on. Once the owner's replaced children die, the copy holds
// none of them.
TEST(SameKeyRace, MoreRacingChildrenThanTheBoundOnUnnamedOrphansLeaveTheSessionOpen) {
   Sockets s;
   auto mirror = s.mirrored();
   // Room for every member at once, so that the copy reads them all before the owner reads any.
   s.owner->softLimitIs(std::size_t{1} << 22);
   s.copy->softLimitIs(std::size_t{1} << 22);
   std::size_t const n = log::maxUnnamedOrphans + 50;
   for (std::size_t i = 0; i < n; ++i) {
      Zef::Name const name(std::string_view("d" + std::to_string(i)));
      dir(*s.root).subdirIs(name);
      dir(*mirror).subdirIs(name);
   }
   s.cross();
   s.pump(20000);
   EXPECT_TRUE(s.owner->isOpen()) << s.owner->error();
   EXPECT_TRUE(s.copy->isOpen()) << s.copy->error();
   EXPECT_EQ(describe(*s.root), describe(*mirror));
   log::Session const* owner = log::LinkSession::of(*s.owner);
   log::Session const* copy = log::LinkSession::of(*s.copy);
   EXPECT_EQ(owner->adapters(), copy->adapters());
}

}  // namespace
