#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Inventory/attrlog/Mirror.h"
#include "Zef/core/FailingNew.h"

#include <optional>

#include <Inventory/model/Card.h>
#include <Inventory/model/Cardplane.h>
#include <Inventory/model/Chassis.h>
#include <Inventory/model/DaughterCard.h>
#include <Inventory/model/DaughterCardSeepromDir.h>
#include <Inventory/model/DaughterDomain.h>
#include <Inventory/model/ModularSystem.h>
#include <Inventory/model/StandbyDomain.h>
#include <Zef/core/Exception.h>
#include <Zef/type/Reference.h>

using FailingNew::allocations;
using FailingNew::counting;
using FailingNew::failEachAllocation;
using FailingNew::failIn;
using FailingNew::failNext;

namespace Inventory {
namespace {

using Log = std::vector<std::string>;

// A system reactor that logs each announcement and can act inside it.
struct SystemReactor : ModularSystem::Notifiee {
   explicit SystemReactor(Log* log) : log(log) {}
   void hear(std::string event) {
      log->push_back(std::move(event));
      if (during) during();
   }
   void onChassis() override { hear("chassis"); }
   void onCard(SlotId slot) override { hear("card " + std::to_string(slot.value())); }
   void onPortRole(Zef::String8 key) override { hear("portRole " + key.stdString()); }
   void onGenerationIdMarker() override { hear("generationIdMarker"); }
   Log* log;
   std::function<void()> during;
};

template <class R, class E>
Zef::Ptr<R> attach(Zef::Ptr<E> const& e, Log* log) {
   auto r = Zef::create<R>(log);
   r->isRegisteredNotifieeIs(true);
   r->notifierIs(e);
   r->isWeakReferenceIs(true);
   return r;
}

class FaultsTest : public ::testing::Test {
protected:
   Log log;
   Zef::Ptr<ModularSystem> system = modularSystemFactory(Zef::Name("sys"));
   Zef::Ptr<SystemReactor> reactor = attach<SystemReactor>(system, &log);
};

// A delete at an iterator whose member has left the map meanwhile answers as
// for an absent key: it counts and announces nothing, and leaves alone a new
// member that has taken the same key.
template <class Add, class Iter, class DelKey, class DelAt>
void expectStaleIteratorDeleteDoesNothing(Zef::Entity& e, Log& log, Add add, Iter iter, DelKey delKey,
                                          DelAt delAt) {
   add();
   auto it = iter();
   ASSERT_TRUE(it);
   delKey(it);
   for (bool readded : {false, true}) {
      if (readded) add();
      std::uint32_t const changes = e.changeCount();
      log.clear();
      EXPECT_FALSE(delAt(it));
      EXPECT_EQ(e.changeCount(), changes);
      EXPECT_TRUE(log.empty());
   }
}

TEST_F(FaultsTest, DeleteAtAStaleIteratorAnswersAsForAnAbsentKey) {
   expectStaleIteratorDeleteDoesNothing(
       *system, log, [&] { system->cardIs(7); }, [&] { return system->cardIter(); },
       [&](auto& it) { system->cardDel(it->slot()); }, [&](auto& it) { return bool(system->cardDel(it)); });
   EXPECT_TRUE(system->card(7));
   expectStaleIteratorDeleteDoesNothing(
       *system, log, [&] { system->portRoleIs("p1", "uplink"); }, [&] { return system->portRoleIter(); },
       [&](auto& it) { system->portRoleDel(it->key()); },
       [&](auto& it) { return !system->portRoleDel(it).empty(); });
   EXPECT_TRUE(system->portRole("p1") == "uplink");

   // A collection whose members are records wrapping the children.
   auto dir = Zef::create<DaughterCardSeepromDir>(Zef::Name("dir"));
   expectStaleIteratorDeleteDoesNothing(
       *dir, log, [&] { dir->seepromIs(Zef::Name("s"), 0x50); }, [&] { return dir->seepromIter(); },
       [&](auto& it) { dir->seepromDel(it->key()); }, [&](auto& it) { return bool(dir->seepromDel(it)); });
   EXPECT_TRUE(dir->seeprom(Zef::Name("s")));
}

// A new child that a handler deletes, or a record that a handler removes, is
// still held by the operation that announced it (run under the sanitizers).
TEST_F(FaultsTest, ChildDeletedByAHandlerIsHeldUntilTheOperationReturns) {
   reactor->during = [&] {
      reactor->during = nullptr;
      system->cardDel(3);
   };
   auto card = system->cardIs(3);
   EXPECT_EQ(card->slot(), SlotId(3));
   EXPECT_FALSE(card->parent());
   EXPECT_FALSE(system->card(3));

   reactor->during = [&] { system->chassisDel(); };
   auto chassis = system->chassisIs(Zef::Name("ch"));
   EXPECT_TRUE(chassis->name() == "ch");
   EXPECT_FALSE(system->chassis());
   reactor->during = nullptr;

   auto dir = Zef::create<DaughterCardSeepromDir>(Zef::Name("dir"));
   struct DirReactor : DaughterCardSeepromDir::NotifieeConst {
      explicit DirReactor(Log*) {}
      void onSeeprom(Zef::Name name) override {
         if (dir) dir->seepromDel(name);
      }
      DaughterCardSeepromDir* dir = nullptr;
   };
   auto dirReactor = attach<DirReactor>(dir, &log);
   dirReactor->dir = dir.ptr();
   auto device = dir->seepromIs(Zef::Name("s"), 0x50);
   EXPECT_TRUE(device->name() == "s");
   EXPECT_FALSE(device->parent());
   EXPECT_FALSE(dir->seeprom(Zef::Name("s")));
}

TEST_F(FaultsTest, RecordRemovedByAHandlerIsHeldUntilTheOperationReturns) {
   system->portRoleIs("p", "old");
   // The replaced record leaves the map inside the announcement of its change.
   reactor->during = [&] {
      reactor->during = nullptr;
      system->portRoleDel("p");
   };
   system->portRoleIs("p", "new");
   EXPECT_TRUE(system->portRole("p") == "");
   // The removed record answers its value although a handler re-adds the key.
   system->portRoleIs("p", "old");
   reactor->during = [&] {
      reactor->during = nullptr;
      system->portRoleIs("p", "other");
   };
   EXPECT_TRUE(system->portRoleDel("p") == "old");
   EXPECT_TRUE(system->portRole("p") == "other");
   // A delete-all whose handler removes the members still ahead of it
   // announces each member once.
   for (std::uint32_t s = 1; s <= 6; ++s) system->cardIs(s);
   log.clear();
   reactor->during = [&] {
      for (auto it = system->cardIter(); it; it.advance()) {
         system->cardDel(it);
         break;
      }
   };
   system->cardDelAll();
   EXPECT_EQ(log.size(), 6u);
   EXPECT_FALSE(system->cardIter());
}

// Inside a destructor an exception that leaves a reactor's exception hook is
// dropped, and the destruction goes on: every member is still detached and
// announced to every reactor.
TEST_F(FaultsTest, DestructorDropsAnExceptionLeavingTheHookAndGoesOn) {
   struct Failing : ModularSystem::NotifieeConst {
      explicit Failing(Log* log) : log(log) {}
      void onCard(SlotId) override {
         log->push_back("card");
         throw std::runtime_error("handler");
      }
      void onNotificationException(Zef::AttributeId id) override {
         log->push_back("hook " + std::to_string(id));
         throw std::runtime_error("hook");
      }
      Log* log;
   };
   auto doomed = modularSystemFactory(Zef::Name("doomed"));
   std::vector<Zef::Ptr<Card>> cards;
   for (std::uint32_t s = 1; s <= 3; ++s) cards.push_back(doomed->cardIs(s));
   auto first = attach<Failing>(doomed, &log);
   auto second = attach<Failing>(doomed, &log);
   log.clear();
   doomed = nullptr;
   EXPECT_EQ(log.size(), 3u * 2u * 2u);
   EXPECT_EQ(std::count(log.begin(), log.end(), "hook 259"), 6);
   for (auto const& card : cards) EXPECT_FALSE(card->parent());
}

// Bad input raises the stated exception and changes nothing: no counter, no
// member, no announcement.
TEST_F(FaultsTest, BadInputRaisesAndChangesNothing) {
   auto card = system->cardIs(1);
   auto plane = system->chassisIs(Zef::Name("ch"))->cardplaneIs(Zef::Name("plane"));
   auto const idText = [](char const* attributes) {
      return Zef::String8(
          (std::string("Value('Inventory::PlaneConnectorId', ** {") + attributes + "})").c_str());
   };
   std::string const slot = "SlotId::value < SlotId::min or > SlotId::max not allowed";
   std::string const connector =
       "CardConnectorNum::value < CardConnectorNum::min or > CardConnectorNum::max not allowed";
   struct Case {
      char const* what;
      std::function<void()> call;
      std::string message;  // exact, or "" for a message of the text reader
   };
   Case const cases[] = {
       {"slot 0", [&] { system->cardIs(0); }, slot},
       {"slot 1025", [&] { system->cardIs(1025); }, slot},
       {"slot text 2^32+1", [&] { system->cardIs(Zef::strepToValue<SlotId>(Zef::String8("4294967297"))); },
        slot},
       {"connector 0", [&] { card->connectorIs(0); }, connector},
       {"connector 101", [&] { card->connectorDel(101); }, connector},
       {"connector text 2^32+1",
        [&] { card->connectorIs(Zef::strepToValue<CardConnectorNum>(Zef::String8("4294967297"))); },
        connector},
       {"plane id text, bad slot",
        [&] { plane->pairedConnectorIs(Zef::strepToValue<PlaneConnectorId>(idText("'slotId': 0"))); }, ""},
       {"plane id text, junk",
        [&] { plane->endpointConnectorIs(Zef::strepToValue<PlaneConnectorId>(idText("") + "x")); }, ""},
       {"null ValidPtr", [&] { card->slotDescIs(Zef::ValidPtr<CardSlotDesc>(Zef::Ptr<CardSlotDesc>())); },
        "null ValidPtr"},
   };
   struct State {
      std::uint32_t changes, accesses;
      std::size_t members;
      bool operator==(State const&) const = default;
   };
   auto state = [&](Zef::Entity const& e, std::size_t members) {
      return State{e.changeCount(), e.accessCount(), members};
   };
   auto count = [](auto it) {
      std::size_t n = 0;
      for (; it; it.advance()) ++n;
      return n;
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      State const before[] = {
          state(*system, count(system->cardIter())), state(*card, count(card->connectorIter())),
          state(*plane, count(plane->pairedConnectorIter()) + count(plane->endpointConnectorIter()))};
      log.clear();
      try {
         c.call();
         ADD_FAILURE() << "no exception";
      } catch (Zef::RangeException const& e) {
         if (!c.message.empty()) {
            EXPECT_EQ(std::string(e.what()), c.message);
         }
      }
      State const after[] = {
          state(*system, count(system->cardIter())), state(*card, count(card->connectorIter())),
          state(*plane, count(plane->pairedConnectorIter()) + count(plane->endpointConnectorIter()))};
      for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[i]) << i;
      EXPECT_FALSE(card->slotDesc());
      EXPECT_TRUE(log.empty());
   }
}

// An announcement to up to eight reactors allocates nothing: not for the
// snapshot, not for a string key, not for the cast of a reactor on a base
// class's list. The reactors here count what they hear without allocating.
TEST_F(FaultsTest, AnnouncementToEightReactorsAllocatesNothing) {
   struct Quiet : ModularSystem::NotifieeConst {
      explicit Quiet(Log*) {}
      void onCard(SlotId) override { ++heard; }
      void onPortRole(Zef::String8) override { ++heard; }
      void onGenerationIdMarker() override { ++heard; }
      int heard = 0;
   };
   struct CardReactor : Card::NotifieeConst {
      explicit CardReactor(Log*) {}
      void onCardType() override { ++heard; }
      void onDaughterCard(Zef::Name) override { ++heard; }
      int heard = 0;
   };
   struct FruReactor : FruBase::NotifieeConst {
      explicit FruReactor(Log*) {}
   };
   reactor->isRegisteredNotifieeIs(false);
   auto card = system->cardIs(2);
   card->daughterCardIs(Zef::Name("dc"));
   std::vector<Zef::Ptr<Quiet>> quiet;
   std::vector<Zef::Ptr<CardReactor>> cardReactors;
   std::vector<Zef::Ptr<FruReactor>> fruReactors;
   for (int i = 0; i < 8; ++i) quiet.push_back(attach<Quiet>(system, &log));
   for (int i = 0; i < 4; ++i) {
      cardReactors.push_back(attach<CardReactor>(card, &log));
      fruReactors.push_back(attach<FruReactor>(card, &log));
   }
   Zef::String8 const key("port");
   Zef::Name const name("dc");
   Zef::String8 const type("line card");
   system->portRoleIs(key, "uplink");
   for (auto const& q : quiet) q->heard = 0;

   counting = true;
   allocations = 0;
   system->portRoleNotify(key);
   system->cardNotify(2);
   system->generationIdMarkerInc(1);
   card->daughterCardNotify(name);
   card->cardTypeIs(type);
   counting = false;
   EXPECT_EQ(allocations, 0u);
   for (auto const& q : quiet) EXPECT_EQ(q->heard, 3);
   for (auto const& r : cardReactors) EXPECT_EQ(r->heard, 2);

   // The count is real: a ninth reactor needs a snapshot of its own.
   quiet.push_back(attach<Quiet>(system, &log));
   counting = true;
   allocations = 0;
   system->cardNotify(2);
   counting = false;
   EXPECT_GT(allocations, 0u);
}

// A single child that cannot be made (here: its allocation fails) changes
// nothing: the stored child keeps its place and its parent, the change counter
// stays, and nobody hears of it. The next replacement works as usual.
TEST_F(FaultsTest, AFailedReplacementOfASingleChildChangesNothing) {
   auto standby = Zef::create<StandbyDomain>(Zef::Name("sb"));
   auto daughter = system->cardIs(1)->daughterCardIs(Zef::Name("dc"));
   struct Case {
      char const* what;
      Zef::Entity& owner;
      std::function<Zef::Ptr<Zef::Entity>()> stored;
      std::function<void(Zef::Name const&)> replace;
   };
   Case const cases[] = {
       {"chassis", *system, [&] { return Zef::Ptr<Zef::Entity>(system->chassis()); },
        [&](Zef::Name const& name) { system->chassisIs(name); }},
       {"gpio", *standby, [&] { return Zef::Ptr<Zef::Entity>(standby->gpio()); },
        [&](Zef::Name const& name) { standby->gpioIs(name, 0x20); }},
       {"seeprom", *daughter, [&] { return Zef::Ptr<Zef::Entity>(daughter->seeprom()); },
        [&](Zef::Name const& name) { daughter->seepromIs(name, 0x50); }},
   };
   Zef::Name const second("second");
   for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      c.replace(Zef::Name("first"));
      Zef::Ptr<Zef::Entity> const first = c.stored();
      ASSERT_TRUE(first);
      std::uint32_t const changes = c.owner.changeCount();
      log.clear();
      failNext = true;
      EXPECT_THROW(c.replace(second), std::bad_alloc);
      failNext = false;
      EXPECT_EQ(c.stored(), first);
      EXPECT_EQ(first->parent().ptr(), &c.owner);
      EXPECT_EQ(c.owner.changeCount(), changes);
      EXPECT_TRUE(log.empty());
      c.replace(second);
      EXPECT_EQ(c.stored()->name(), second);
      EXPECT_FALSE(first->parent());
      EXPECT_EQ(c.owner.changeCount(), changes + 2);
   }
}

// A release allocates nothing, so that releasing a subtree inside a
// destructor cannot fail: a replacement of a chassis that owns a cardplane,
// whichever allocation fails, either raises bad_alloc and changes nothing or
// is done.
TEST_F(FaultsTest, AReplacementReleasingASubtreeFailsWholeAtAnyAllocation) {
   std::uint32_t changes = 0;
   failEachAllocation(
       [&] {
          int const failAt = std::exchange(failIn, 0);  // the stage is set without failing
          system->chassisIs(Zef::Name("a"))->cardplaneIs(Zef::Name("p"));
          changes = system->changeCount();
          log.clear();
          failIn = failAt;
          system->chassisIs(Zef::Name("b"));
       },
       [&](bool, bool threw) {
          if (!threw) {
             EXPECT_EQ(system->chassis()->name(), Zef::Name("b"));
             return;
          }
          EXPECT_EQ(system->chassis()->name(), Zef::Name("a"));
          EXPECT_TRUE(system->chassis()->cardplane());
          EXPECT_EQ(system->changeCount(), changes);
          EXPECT_TRUE(log.empty());
       });
}

// A copy that applies the owner's replacement of a chassis owning a
// cardplane, whichever allocation of that received() fails, either ends its
// session with the failure's message and keeps its tree as it was, or applies
// the replacement whole. Nothing is left behind either way.
TEST(Releases, AReplacementAppliedByAPumpEndsTheLinkAtAnyFailedAllocation) {
   namespace log = Zef::NboAttrLog;
   for (log::Access access : {log::Access::readOnly, log::Access::readWrite}) {
      SCOPED_TRACE(static_cast<int>(access));
      std::optional<log::Session> owner, copy;
      Zef::Ptr<ModularSystem> root;
      std::string before, after, bytes;
      bool threw = false;
      failEachAllocation(
          [&] {
             int const failAt = std::exchange(failIn, 0);  // the stage is set without failing
             copy.reset();
             owner.reset();
             root = modularSystemFactory(Zef::Name("sys"));
             root->chassisIs(Zef::Name("a"))->cardplaneIs(Zef::Name("p"));
             owner.emplace(log::Session::Side::owner);
             copy.emplace(log::Session::Side::copy);
             owner->publish(root, access);
             copy->mount();
             MirrorTest::exchange(*owner, *copy);
             before = MirrorTest::describe(*Zef::dynamicPtrCast<ModularSystem>(copy->root()));
             root->chassisIs(Zef::Name("b"));
             after = MirrorTest::describe(*root);
             owner->flow();
             bytes.assign(owner->pending(), owner->pendingSize());
             owner->consumed(bytes.size());
             failIn = failAt;
             threw = false;
             try {
                copy->received(bytes.data(), bytes.size());
             } catch (std::exception const&) {  // bad_alloc, or the failure a reactor met
                threw = true;
             }
          },
          [&](bool, bool) {
             std::string const now = MirrorTest::describe(*Zef::dynamicPtrCast<ModularSystem>(copy->root()));
             EXPECT_EQ(copy->closed(), threw);
             if (!threw) {
                EXPECT_EQ(now, after);
                return;
             }
             EXPECT_EQ(copy->error(), std::bad_alloc().what());
             EXPECT_EQ(now, before);
          });
      copy.reset();
      owner.reset();
   }
}

// Every single child that new… makes names its parent without being held by
// it; once that parent dies it answers a null parent, whatever else holds it.
TEST(SingleChildren, MadeButNotStoredTheyOutliveTheirParentUnparented) {
   struct Case {
      char const* what;
      std::function<Zef::Ptr<Zef::Entity>(Zef::Ptr<Zef::Entity>&)> make;  // makes the parent too
   };
   Case const cases[] = {
       {"newChassis",
        [](Zef::Ptr<Zef::Entity>& parent) {
           auto s = modularSystemFactory(Zef::Name("sys"));
           parent = s;
           return Zef::Ptr<Zef::Entity>(s->newChassis(Zef::Name("c")));
        }},
       {"newCardplane",
        [](Zef::Ptr<Zef::Entity>& parent) {
           auto c = modularSystemFactory(Zef::Name("sys"))->newChassis(Zef::Name("c"));
           parent = c;
           return Zef::Ptr<Zef::Entity>(c->newCardplane(Zef::Name("p")));
        }},
       {"newGpio",
        [](Zef::Ptr<Zef::Entity>& parent) {
           auto d = Zef::create<StandbyDomain>(Zef::Name("sb"));
           parent = d;
           return Zef::Ptr<Zef::Entity>(d->newGpio(Zef::Name("g"), 0x20));
        }},
       {"newSeeprom",
        [](Zef::Ptr<Zef::Entity>& parent) {
           auto d = modularSystemFactory(Zef::Name("sys"))->cardIs(1)->newDaughterCard(Zef::Name("dc"));
           parent = d;
           return Zef::Ptr<Zef::Entity>(d->newSeeprom(Zef::Name("e"), 0x50));
        }},
       {"newDaughterCardSeepromDir",
        [](Zef::Ptr<Zef::Entity>& parent) {
           auto d = Zef::create<DaughterDomain>(Zef::Name("dd"));
           parent = d;
           return Zef::Ptr<Zef::Entity>(d->newDaughterCardSeepromDir(Zef::Name("s")));
        }},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      Zef::Ptr<Zef::Entity> parent;
      Zef::Ptr<Zef::Entity> first = c.make(parent);
      Zef::Ptr<Zef::Entity> second = c.make(parent);  // a second parent, with its own child
      Zef::Entity* const secondParent = parent.ptr();
      EXPECT_EQ(second->parent().ptr(), secondParent);
      parent = nullptr;  // both parents are gone now
      EXPECT_FALSE(first->parent());
      EXPECT_FALSE(second->parent());
   }
   // Children that die first leave their parent's list; one set again leaves it too.
   auto system = modularSystemFactory(Zef::Name("sys"));
   auto a = system->newChassis(Zef::Name("a"));
   auto b = system->newChassis(Zef::Name("b"));
   auto moved = system->newChassis(Zef::Name("m"));
   auto other = modularSystemFactory(Zef::Name("other"));
   moved->parentIs(other);
   b = nullptr;
   system = nullptr;
   EXPECT_FALSE(a->parent());
   EXPECT_EQ(moved->parent().ptr(), other.ptr());
}

// A child given a parent by hand is listed by that parent like any other: once
// the parent dies the child answers null, wherever the child stands.
TEST(SingleChildren, GivenAnotherParentTheyAnswerNullOnceThatParentDies) {
   struct Case {
      char const* what;
      // Answers a child whose parent the holder is, and which outlives it.
      std::function<Zef::Ptr<Chassis>(Zef::Ptr<ModularSystem> const& maker, Zef::Ptr<ModularSystem>& holder)>
          make;
   };
   Case const cases[] = {
       {"made, then another parent",
        [](auto const& maker, auto& holder) {
           auto c = maker->newChassis(Zef::Name("m"));
           holder = modularSystemFactory(Zef::Name("other"));
           c->parentIs(holder);
           return c;
        }},
       {"made, then its own maker again",
        [](auto const& maker, auto& holder) {
           auto c = maker->newChassis(Zef::Name("m"));
           c->parentIs(maker);
           holder = maker;
           return c;
        }},
       {"stored, then another parent",
        [](auto const& maker, auto& holder) {
           Zef::Ptr<Chassis> c = maker->chassisIs(Zef::Name("s"));
           holder = modularSystemFactory(Zef::Name("other"));
           c->parentIs(holder);
           return c;
        }},
       {"removed, then another parent",
        [](auto const& maker, auto& holder) {
           maker->chassisIs(Zef::Name("r"));
           Zef::Ptr<Chassis> c = maker->chassisDel();
           holder = modularSystemFactory(Zef::Name("other"));
           c->parentIs(holder);
           return c;
        }},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      auto maker = modularSystemFactory(Zef::Name("sys"));
      Zef::Ptr<ModularSystem> holder;
      Zef::Ptr<Chassis> child = c.make(maker, holder);
      EXPECT_EQ(child->parent().ptr(), holder.ptr());
      // The parent dies first, the maker (when it is another) last.
      if (maker == holder) maker = nullptr;
      holder = nullptr;
      EXPECT_FALSE(child->parent());
      maker = nullptr;
      EXPECT_FALSE(child->parent());
   }
}

}  // namespace
}  // namespace Inventory
