// A reference whose target the peer does not know yet waits while the
// nearest ancestor the peer knows owes the member that announces it. Whatever
// the peer's frames do meanwhile to that member or to that ancestor, the
// reference is sent in the end, and both ends agree.

#include "Populated.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace MirrorTest;
using namespace Inventory;

Zef::Ptr<ModularSystem> smallTree() {
   auto root = modularSystemFactory(Zef::Name("sys"));
   auto chassis = root->chassisIs(Zef::Name("c"));
   for (SlotId slot : {1, 2, 3}) chassis->cardSlotIs(slot)->slotTypeIs(text("line"));
   root->cardIs(1);
   return root;
}

void deliverAll(Session& from, Session& to) {
   std::string const bytes(from.pending(), from.pendingSize());
   from.consumed(bytes.size());
   to.received(bytes.data(), bytes.size());
}

// Both ends synced, each output holding one block at most: a change finds the
// output full once anything waits in it.
struct Ends {
   Zef::Ptr<ModularSystem> root = smallTree();
   Session owner{Session::Side::owner}, copy{Session::Side::copy};
   Zef::Ptr<ModularSystem> mirror;
   Ends() {
      owner.publish(root, Access::readWrite);
      copy.mount();
      exchange(owner, copy);
      mirror = Zef::dynamicPtrCast<ModularSystem>(copy.root());
      owner.softLimitIs(1);
      copy.softLimitIs(1);
   }
};

// The copy's writes: one that fills the output, then a reference to a target
// that the peer does not know, between members that go out at once, so that
// the run that records the wait is cut short for room.
void fromSlot2(ModularSystem& s, Zef::Ptr<CardSlotDesc> (*target)(ModularSystem&)) {
   auto chassis = s.chassis();
   auto slot2 = chassis->cardSlot(2);
   slot2->slotTypeIs(text("fills the output"));
   slot2->fanTraySlotIs(0, chassis->cardSlot(3));
   slot2->fanTraySlotIs(1, target(s));
   slot2->fanTraySlotIs(2, chassis->cardSlot(3));
   slot2->fanTraySlotIs(3, chassis->cardSlot(3));
}

void fromCard1(ModularSystem& s, Zef::Ptr<CardSlotDesc> (*target)(ModularSystem&)) {
   auto card = s.card(1);
   card->cardTypeIs(text("fills the output"));
   card->slotDescIs(target(s));
   for (char const* k : {"a", "b", "c"}) card->suboptimalSlotsIs(text(k), true);
}

Zef::Ptr<CardSlotDesc> slot1(ModularSystem& s) { return s.chassis()->cardSlot(1); }
Zef::Ptr<CardSlotDesc> newSlot7(ModularSystem& s) { return s.chassis()->cardSlotIs(7); }

struct Case {
   char const* name;
   void (*owner)(ModularSystem&);
   bool ownerFirst;  // what the owner sent at once reaches the copy before it writes
   void (*copy)(ModularSystem&, Zef::Ptr<CardSlotDesc> (*)(ModularSystem&));
   Zef::Ptr<CardSlotDesc> (*target)(ModularSystem&);
};

// After the copy's run has recorded the wait, the owner's frames held back
// arrive; then everything moves.
TEST(Waiting, AReferenceThatWaitsIsSentWhateverThePeersFramesDoMeanwhile) {
   std::vector<Case> const cases{
       // The slot's death reaches the copy, which announces it anew; then
       // the owner's removal of the member the copy's chassis owes for it.
       {"the owner deletes the target",
        [](ModularSystem& s) {
           s.cardIs(10);  // fills the output: the removal waits, the death does not
           s.chassis()->cardSlotDel(1);
        },
        true, fromSlot2, slot1},
       // The owner's member binds the copy's unsent slot to the owner's id.
       {"both ends make the target", [](ModularSystem& s) { s.chassis()->cardSlotIs(7); }, false, fromSlot2,
        newSlot7},
       // The chassis's death reaches the copy, whose root owes the chassis
       // anew; then the owner's replacement removes the chassis's adapter.
       {"the owner replaces the chassis above the target",
        [](ModularSystem& s) {
           s.cardIs(10);
           s.chassisIs(Zef::Name("d"))->cardSlotIs(2);
        },
        true, fromCard1, newSlot7},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.name);
      Ends e;
      c.owner(*e.root);
      if (c.ownerFirst) deliverAll(e.owner, e.copy);
      c.copy(*e.mirror, c.target);
      // The copy's run ends with its last member, at the owner now; the
      // member that announces the target is still owed.
      for (int i = 0; i < 100; ++i) {
         deliverAll(e.copy, e.owner);
         if (c.copy == fromSlot2 ? e.root->chassis()->cardSlot(2)->fanTraySlot(3) != nullptr
                                 : e.root->card(1)->suboptimalSlots(text("c")))
            break;
         e.copy.flow();
      }
      for (int i = 0; i < 3; ++i) {
         e.owner.flow();
         deliverAll(e.owner, e.copy);
      }
      exchange(e.owner, e.copy);
      ASSERT_EQ(e.owner.error(), "");
      ASSERT_EQ(e.copy.error(), "");
      EXPECT_FALSE(e.owner.wantsWrite() || e.copy.wantsWrite());
      EXPECT_EQ(describe(*e.root), describe(*e.mirror));
   }
}

}  // namespace
