// Single children and members replaced or removed arrive, whether they are
// sent at once, deferred behind a backlog, or found at a resync.

#include "Populated.h"

namespace {

using namespace MirrorTest;
using namespace Inventory;

// Runs a table of single-child changes, each on a freshly made tree and in three ways of delivery,
// and checks that the mirror ends up described like the owner's tree. A case supplies a maker, a
// change and a probe. run() publishes the made tree, syncs a copy, applies the change to the
// owner's tree alone and exchanges bytes until the two ends settle. The probe is used on both
// trees, so it must work from either root. Roots are a ModularSystem or a Dir, hence helpers that
// take a plain Entity and cast.
std::string describeAny(Zef::Entity const& e) {
   if (auto* s = dynamic_cast<ModularSystem const*>(&e)) return describe(*s);
   return describe(dynamic_cast<Zef::Dir const&>(e));
}

void clearAny(Zef::Entity& e) {
   if (auto* s = dynamic_cast<ModularSystem*>(&e)) clearCycles(*s);
}

// Fills the output so that the changes that follow wait in dirty state.
void fill(Zef::Entity& root) {
   if (auto* s = dynamic_cast<ModularSystem*>(&root)) {
      // The filler is a member of the root itself, so it is mirrored too and takes part in the
      // final comparison of descriptions.
      s->portRoleIs(text("filler"), text(longText(200000)));
   } else {
      dynamic_cast<Zef::Dir&>(root).entryIs(Zef::Name("filler"), text(longText(200000)));
   }
}

struct Case {
   char const* name;
   std::function<Zef::Ptr<Zef::Entity>()> make;
   std::function<void(Zef::Entity&)> change;
   // The entity that the change replaces or removes, found from a root.
   std::function<Zef::Entity const*(Zef::Entity const&)> probe;
};

ModularSystem const& sys(Zef::Entity const& e) { return dynamic_cast<ModularSystem const&>(e); }
ModularSystem& sys(Zef::Entity& e) { return dynamic_cast<ModularSystem&>(e); }
// Without the peer cycles, so that a replaced cardplane can be released.
Zef::Ptr<Zef::Entity> system() {
   auto s = populatedSystem();
   clearCycles(*s);
   return s;
}
template <class D>
Zef::Ptr<Zef::Entity> domain() {
   return populatedDomain<D>("domain");
}
StandbyDomain& standby(Zef::Entity& e) { return dynamic_cast<StandbyDomain&>(e); }
DaughterCardSeepromDir& seeproms(Zef::Entity& e) {
   return *dynamic_cast<DaughterDomain&>(e).daughterCardSeepromDir();
}
// Gives null once slot1 is deleted, which is how run() tells a removal from a replacement.
Zef::Entity const* seeprom1(Zef::Entity const& e) {
   return dynamic_cast<DaughterDomain const&>(e).daughterCardSeepromDir()->seeprom(Zef::Name("slot1")).ptr();
}
Zef::Entity const* chassisOf(Zef::Entity const& e) { return sys(e).chassis().ptr(); }
Zef::Entity const* cardplaneOf(Zef::Entity const& e) { return sys(e).chassis()->cardplane().ptr(); }
Zef::Entity const* gpioOf(Zef::Entity const& e) { return dynamic_cast<StandbyDomain const&>(e).gpio().ptr(); }

std::vector<Case> cases() {
   return {
       {"chassis replaced", system,
        [](Zef::Entity& e) { sys(e).chassisIs(Zef::Name("other chassis"))->sidIs(text("x")); }, chassisOf},
       {"chassis replaced under the same name", system,
        [](Zef::Entity& e) {
           // With the name unchanged, comparing names cannot reveal the replacement, so run()
           // checks the entity's identity as well as the description.
           sys(e).chassisDel();
           sys(e).chassisIs(Zef::Name("chassis"))->sidIs(text("second"));
        },
        chassisOf},
       {"chassis removed", system, [](Zef::Entity& e) { sys(e).chassisDel(); }, chassisOf},
       {"cardplane replaced", system,
        [](Zef::Entity& e) {
           sys(e).chassis()->cardplaneIs(Zef::Name("plane2"))->powerSmbusIs(Zef::Name("b"));
        },
        cardplaneOf},
       {"cardplane removed", system, [](Zef::Entity& e) { sys(e).chassis()->cardplaneDel(); }, cardplaneOf},
       {"a card deleted and made again", system,
        [](Zef::Entity& e) {
           sys(e).cardDel(3);
           sys(e).cardIs(3)->cardTypeIs(text("new card"));
        },
        [](Zef::Entity const& e) -> Zef::Entity const* { return sys(e).card(3).ptr(); }},
       {"a daughter card's seeprom replaced by one with another device id", system,
        [](Zef::Entity& e) {
           // No delete comes first, unlike the slot1 case below: this one call has to put a new
           // entity in place of the old.
           sys(e).card(2)->daughterCard(Zef::Name("phy"))->seepromIs(Zef::Name("eeprom"), 0x7f);
        },
        [](Zef::Entity const& e) -> Zef::Entity const* {
           return sys(e).card(2)->daughterCard(Zef::Name("phy"))->seeprom().ptr();
        }},
       {"gpio replaced by one with another device id", domain<StandbyDomain>,
        [](Zef::Entity& e) { standby(e).gpioIs(Zef::Name("gpio7"), 0x22); }, gpioOf},
       {"gpio removed", domain<StandbyDomain>, [](Zef::Entity& e) { standby(e).gpioDel(); }, gpioOf},
       {"seeprom replaced by one of the same name and another device id", domain<DaughterDomain>,
        [](Zef::Entity& e) {
           seeproms(e).seepromDel(Zef::Name("slot1"));
           seeproms(e).seepromIs(Zef::Name("slot1"), 0x5f);
        },
        seeprom1},
       {"seeprom removed", domain<DaughterDomain>,
        [](Zef::Entity& e) { seeproms(e).seepromDel(Zef::Name("slot1")); }, seeprom1},
   };
}

enum class Mode { atOnce, deferred, resync };
// Indexed by the Mode value, so the order must follow the enumerators: Mode::resync is 2 and picks
// "found at a resync".
char const* const modeName[] = {"sent at once", "deferred", "found at a resync"};

void run(Case const& c, Mode mode) {
   std::string const where = std::string(c.name) + ", " + modeName[static_cast<int>(mode)];
   Zef::Ptr<Zef::Entity> root = c.make();
   auto owner = std::make_unique<Session>(Session::Side::owner);
   auto copy = std::make_unique<Session>(Session::Side::copy);
   owner->publish(root, Access::readOnly);
   copy->mount();
   exchange(*owner, *copy);
   Zef::Ptr<Zef::Entity> mirrored = copy->root();
   ASSERT_TRUE(copy->synced()) << where;
   ASSERT_TRUE(c.probe(*mirrored)) << where;
   // Taken before the change, which may free the old entity. A bare address would not do, since a
   // new entity can be allocated at the same one.
   Watch const before(c.probe(*mirrored));

   switch (mode) {
      case Mode::atOnce:
         c.change(*root);
         break;
      case Mode::deferred:
         // The limit is lowered and the filler flowed before the change, so the change meets an
         // output already in use. No bytes reach the copy until the exchange below.
         owner->softLimitIs(Zef::NboAttrLog::bufferBlock);
         fill(*root);
         owner->flow();
         c.change(*root);
         owner->flow();
         break;
      case Mode::resync:
         // Both ends close before the change, so neither session carries it; the new pair has to
         // find the difference by itself.
         owner->close();
         copy->close();
         c.change(*root);
         owner = std::make_unique<Session>(Session::Side::owner);
         copy = std::make_unique<Session>(Session::Side::copy);
         owner->publish(root, Access::readOnly);
         // Mounting onto the old mirror, kept alive by the local pointer, is what lets the root
         // check below expect the same entity.
         copy->mount(mirrored);
         break;
   }
   int const steps = exchange(*owner, *copy, 1 << 20, 1000);
   EXPECT_LT(steps, 1000) << where;
   EXPECT_EQ(copy->root().ptr(), mirrored.ptr()) << where;
   EXPECT_EQ(describeAny(*root), describeAny(*mirrored)) << where;
   Zef::Entity const* after = c.probe(*mirrored);
   // The owner's tree decides the expected outcome: if its probe finds nothing, the mirror's must
   // find nothing either.
   if (c.probe(*root)) {
      ASSERT_TRUE(after) << where;
      // Within one session the peer can tell a new entity from the old one.
      if (mode != Mode::resync) {
         EXPECT_FALSE(before.is(after)) << where;
      }
   } else {
      EXPECT_FALSE(after) << where;
   }
   // Closing comes first so that clearing the trees is not mirrored as further changes.
   owner->close();
   copy->close();
   clearAny(*root);
   clearAny(*mirrored);
}

TEST(Replace, ArrivesSentAtOnceDeferredOrAtAResync) {
   // Eleven cases in three modes make 33 runs. A failed ASSERT leaves only its own run(), so the
   // remaining ones still execute.
   for (Case const& c : cases()) {
      for (Mode mode : {Mode::atOnce, Mode::deferred, Mode::resync}) run(c, mode);
   }
}

}  // namespace
