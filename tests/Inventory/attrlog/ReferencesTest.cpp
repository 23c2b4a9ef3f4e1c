// References arrive naming the copy's own entities whatever the order in which
// the targets are sent, and none of them stalls the link or makes it spin.

#include "Populated.h"

namespace {

using namespace MirrorTest;
using namespace Inventory;

// A small system: a chassis with card slots and fan trays, a cardplane, cards.
Zef::Ptr<ModularSystem> smallSystem() {
   auto s = modularSystemFactory(Zef::Name("sys"));
   auto chassis = s->chassisIs(Zef::Name("chassis"));
   auto plane = chassis->cardplaneIs(Zef::Name("plane"));
   // Card slots, cards and paired connectors 1 to 3 exist before a case runs. Cases that need a
   // new one of these use 9, which cannot collide with them.
   for (std::uint32_t id = 1; id <= 3; ++id) {
      chassis->cardSlotIs(id);
      s->cardIs(id);
      plane->pairedConnectorIs(PlaneConnectorId(id, 1));
   }
   return s;
}

// One way of making references. make changes the owner's tree, while target is run on both trees,
// so it may only read and must work on either one.
struct Case {
   char const* name;
   std::function<void(ModularSystem&)> make;
   // The copy's target, found from the copy's root.
   std::function<Zef::Entity const*(ModularSystem const&)> target;
   // What the copy's target must be, when it can be found in the copy's tree.
   std::function<Zef::Entity const*(ModularSystem const&)> expected;
};

// Reads the reference the card slot holds under the key, not the chassis's own fan tray
// collection. The slot itself must still be in the chassis.
Zef::Entity const* cardSlotFan(ModularSystem const& s, std::uint32_t slot, std::uint8_t key) {
   return s.chassis()->cardSlot(slot)->fanTraySlot(key).ptr();
}

std::vector<Case> cases() {
   return {
       {"a card slot names fan trays made after it",
        [](ModularSystem& s) {
           auto c = s.chassis();
           // The slot is created before the trays it names, so going by order of creation its
           // references would come ahead of their targets.
           auto slot = c->cardSlotIs(9);
           slot->fanTraySlotIs(0, c->fanTraySlotIs(7));
           slot->fanTraySlotIs(1, c->fanTraySlotIs(8));
        },
        [](ModularSystem const& s) { return cardSlotFan(s, 9, 1); },
        [](ModularSystem const& s) -> Zef::Entity const* { return s.chassis()->fanTraySlot(8).ptr(); }},
       {"a card names its slot description",
        [](ModularSystem& s) { s.cardIs(9)->slotDescIs(s.chassis()->cardSlotIs(9)); },
        [](ModularSystem const& s) -> Zef::Entity const* { return s.card(9)->slotDesc().ptr(); },
        [](ModularSystem const& s) -> Zef::Entity const* { return s.chassis()->cardSlot(9).ptr(); }},
       {"two connectors are each other's peer",
        [](ModularSystem& s) {
           auto plane = s.chassis()->cardplane();
           auto a = plane->pairedConnectorIs(PlaneConnectorId(9, 1));
           auto b = plane->pairedConnectorIs(PlaneConnectorId(9, 2));
           // The two references form a cycle: whichever connector is sent first names one that has
           // not been sent yet, so no ordering of the two could avoid a forward reference.
           a->peerIs(b);
           b->peerIs(a);
        },
        [](ModularSystem const& s) -> Zef::Entity const* {
           auto plane = s.chassis()->cardplane();
           auto a = plane->pairedConnector(PlaneConnectorId(9, 1));
           // Only one pointer can be returned, so the other half of the cycle is checked here. The
           // check also runs on the owner's tree, when target is called for it.
           EXPECT_EQ(plane->pairedConnector(PlaneConnectorId(9, 2))->peer().ptr(), a.ptr());
           return a->peer().ptr();
        },
        [](ModularSystem const& s) -> Zef::Entity const* {
           return s.chassis()->cardplane()->pairedConnector(PlaneConnectorId(9, 2)).ptr();
        }},
       {"a connector is its own peer",
        [](ModularSystem& s) {
           auto a = s.chassis()->cardplane()->pairedConnectorIs(PlaneConnectorId(9, 1));
           a->peerIs(a);
        },
        [](ModularSystem const& s) -> Zef::Entity const* {
           return s.chassis()->cardplane()->pairedConnector(PlaneConnectorId(9, 1))->peer().ptr();
        },
        [](ModularSystem const& s) -> Zef::Entity const* {
           return s.chassis()->cardplane()->pairedConnector(PlaneConnectorId(9, 1)).ptr();
        }},
       {"a target deleted from its collection is still referenced",
        [](ModularSystem& s) {
           auto c = s.chassis();
           // Each reference is set before its target is deleted, since the lookups by key would no
           // longer find it afterwards. What remains is a chain outside the collections: card 2
           // names slot 2, which names fan tray 5.
           c->cardSlot(2)->fanTraySlotIs(0, c->fanTraySlotIs(5));
           c->fanTraySlotDel(5);
           s.card(2)->slotDescIs(c->cardSlot(2));
           c->cardSlotDel(2);
        },
        [](ModularSystem const& s) -> Zef::Entity const* {
           auto desc = s.card(2)->slotDesc();
           // A deleted member has lost its parent, and the copy must show the same, not an entity
           // put back under the chassis. The fan tray is then reached through this orphan, so both
           // links of the chain are tested.
           EXPECT_TRUE(desc && !desc->parent());
           return desc ? desc->fanTraySlot(0).ptr() : nullptr;
        },
        nullptr},
       {"a target that was never in the tree",
        [](ModularSystem& s) {
           // Created directly, this entity has no parent and no collection ever held it; the
           // reference set below is what ties it to the tree.
           auto lone = Zef::create<FanTraySlotDesc>(SlotId(30));
           lone->fabricSlotLabelIs(text("lone"));
           s.chassis()->cardSlot(1)->fanTraySlotIs(4, lone);
           s.card(1)->slotDescIs(Zef::create<CardSlotDesc>(SlotId(40)));
        },
        [](ModularSystem const& s) { return cardSlotFan(s, 1, 4); }, nullptr},
       {"a target attached to the tree but never stored in it",
        [](ModularSystem& s) { s.chassis()->cardSlot(3)->fanTraySlotIs(6, s.chassis()->newFanTraySlot(20)); },
        [](ModularSystem const& s) { return cardSlotFan(s, 3, 6); }, nullptr},
   };
}

void check(Pair<ModularSystem>& p, Case const& c, char const* when) {
   // The second argument caps the number of steps. A result of 200 means the ends were still
   // exchanging at the cap, so a link that spins fails here and does not hang the test.
   int const steps = p.sync(1 << 20, 200);
   EXPECT_LT(steps, 200) << c.name << " " << when << ": the exchange did not settle";
   ASSERT_TRUE(p.copy.synced()) << c.name << " " << when;
   auto copy = p.mirrored();
   EXPECT_EQ(describe(*p.root), describe(*copy)) << c.name << " " << when;
   Zef::Entity const* target = c.target(*copy);
   ASSERT_TRUE(target) << c.name << " " << when;
   // Both ends live in one process, so a pointer to the owner's entity would look like a valid
   // target. The copy must hold an object of its own.
   EXPECT_NE(target, c.target(*p.root)) << c.name << " " << when;
   // Cases whose target is not stored in the tree give no expected function, because no path from
   // the root leads to it for comparison.
   if (c.expected) {
      EXPECT_EQ(target, c.expected(*copy)) << c.name << " " << when;
   }
}

TEST(References, ArriveWhetherMadeBeforeOrAfterTheFirstSync) {
   for (Case const& c : cases()) {
      {
         // Here the references are part of the first transfer of the whole tree; the second block
         // sends them as changes to a tree the copy already has. Each block uses its own pair,
         // because make alters the tree.
         Pair p(smallSystem());
         c.make(*p.root);
         check(p, c, "before the first sync");
      }
      {
         Pair p(smallSystem());
         p.sync();
         c.make(*p.root);
         check(p, c, "after the first sync");
      }
   }
}

TEST(References, ArriveWhenEverythingWasDeferred) {
   for (Case const& c : cases()) {
      Pair p(smallSystem());
      p.owner.softLimitIs(Zef::NboAttrLog::bufferBlock);
      p.sync();
      // The peer reads nothing while the changes are made: they wait in dirty state.
      p.root->portRoleIs(text("filler"), text(longText(200000)));
      // The filler goes to the output before the references are made, and nothing is taken out
      // until check() syncs. Without it the small limit might leave room to send the changes at
      // once.
      p.owner.flow();
      c.make(*p.root);
      p.owner.flow();
      check(p, c, "deferred");
   }
}

// A single child made for a parent and never stored outlives its parent with
// no parent at all; a reference to it then travels as one to an orphan, and
// nothing walks the parent that is gone (run under the sanitizers).
TEST(References, ToAChildWhoseUnholdingParentDiedArriveAsAnOrphan) {
   auto system = modularSystemFactory(Zef::Name("sys"));
   // newChassis sets the parent but does not store the child, so this pointer and the references
   // made below are what keep the chassis alive.
   Zef::Ptr<Chassis> loose = system->newChassis(Zef::Name("loose"));
   ASSERT_EQ(loose->parent().ptr(), system.ptr());
   // The linked tree is a separate root. The chassis's parent lies outside it, and so is not
   // something the copy can reach from its own root.
   auto domain = Zef::create<StandbyDomain>(Zef::Name("sb"));
   domain->entityPtrIs(Zef::Name("loose"), loose);
   Pair<StandbyDomain> p(domain);
   p.sync();
   // This drops the last pointer to the system, as the next check confirms. The first reference
   // was sent while the parent lived and the second is set after its death, so both situations are
   // covered.
   system = nullptr;
   EXPECT_FALSE(loose->parent());
   domain->entityPtrIs(Zef::Name("again"), loose);
   p.sync();
   auto copy = p.mirrored();
   ASSERT_TRUE(copy);
   for (char const* name : {"loose", "again"}) {
      Zef::Ptr<Zef::Entity> target = copy->entityPtr(Zef::Name(name));
      ASSERT_TRUE(target) << name;
      EXPECT_NE(target.ptr(), loose.ptr()) << name;
      EXPECT_EQ(target->name(), Zef::Name("loose")) << name;
      EXPECT_FALSE(target->parent()) << name;
   }
}

}  // namespace
