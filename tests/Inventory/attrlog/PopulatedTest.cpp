// A tree with every streamed attribute set arrives equal and follows changes,
// for a whole system and for each power domain as the root of a link.

#include "Populated.h"

namespace {

using namespace MirrorTest;

// Changes at least one attribute of every kind somewhere in the system.
void changeEverything(Inventory::ModularSystem& s) {
   using namespace Inventory;
   s.generationIdMarkerInc(Fru::GenerationId(1));
   s.portRoleIs(text("Ethernet2"), text(longText(50000, 'q')));
   s.portRoleDel(text(""));
   auto chassis = s.chassis();
   chassis->sidIs(text("sid-2"));
   chassis->maxAddrIs(Dovik::EthAddr({9, 9, 9, 9, 9, 9}));
   chassis->errDisableOnXcvrOverheatIs(false);
   chassis->requirementIs(Requirement::optional);
   chassis->deviationDel(text("dev-a-chassis"));
   chassis->component()->subdir(Zef::Name("sub"))->entryIs(Zef::Name("deep"), text("changed"));
   // The reference named "first card" starts at card 1, as the first sync test checks, and moves
   // to card 2 here, so an existing reference has to be retargeted and not just created.
   chassis->component()->entityPtrIs(Zef::Name("first card"), s.card(2));
   chassis->cardSlotDel(8);
   chassis->cardSlot(3)->fanTraySlotDel(1);
   // A card slot's fanTraySlot members are references to slots the chassis owns. This one names a
   // power supply slot, so the member takes more than one kind of target.
   chassis->cardSlot(3)->fanTraySlotIs(5, chassis->powerSupplySlot(1));
   chassis->cardSlot(4)->logicalSlotIdIs(SlotId(999));
   chassis->fanTraySlot(2)->fabricSlotLabelIs(text("relabelled"));
   chassis->powerSupplySlotIs(3)->labelIs(33);
   chassis->supportedPortNumberingDel(Zef::Name("grouped"));
   chassis->supportedPortNumbering(Zef::Name("linear"))->descriptionIs(text("renamed"));
   auto plane = chassis->cardplane();
   plane->powerSmbus(Zef::Name("pbus0"))->speedIs(1);
   plane->pairedConnector(PlaneConnectorId(1, 1))->peerIs(plane->pairedConnector(PlaneConnectorId(5, 1)));
   // The removal returns the connector it took out, which lets its peer be cleared after it has
   // left the collection.
   plane->pairedConnectorDel(PlaneConnectorId(6, 1))->peerIs(nullptr);
   plane->endpointConnector(PlaneConnectorId(2, 2))->endpointDel(2);
   plane->endpointConnector(PlaneConnectorId(3, 2))->endpointIs(7)->remoteIs(text("new"));
   s.cardDel(7);
   auto card = s.card(2);
   card->slotDescIs(chassis->cardSlot(5));
   card->descriptionIs(text(longText(300000, 'd')));
   card->suboptimalSlotsIs(text("s2"), false);
   card->connector(1)->endpointIs(99);
   card->connector(2)->numConnectionsIs(0);
   card->daughterCard(Zef::Name("phy"))->smbusIs(Zef::Name("bus1"));
   card->daughterCard(Zef::Name("phy"))->seepromDel();
   card->componentDel();
   s.cardIs(12)->cardTypeIs(text("late"));
}

TEST(Populated, SystemArrivesEqualAndFollowsChanges) {
   Pair p(populatedSystem());
   p.sync();
   ASSERT_TRUE(p.copy.synced());
   // The same root pointer is used again after the second sync, so later changes must be applied
   // inside this tree. A link that built a fresh root would leave this one stale and fail the last
   // comparison.
   auto copy = p.mirrored();
   ASSERT_TRUE(copy);
   EXPECT_EQ(describe(*p.root), describe(*copy));
   // References name the copy's own entities.
   auto chassis = copy->chassis();
   EXPECT_EQ(copy->card(3)->slotDesc().ptr(), chassis->cardSlot(3).ptr());
   EXPECT_EQ(chassis->cardSlot(1)->fanTraySlot(0).ptr(), chassis->fanTraySlot(2).ptr());
   EXPECT_EQ(chassis->component()->entityPtr(Zef::Name("first card")).ptr(), copy->card(1).ptr());
   auto self = chassis->cardplane()->pairedConnector(Inventory::PlaneConnectorId(8, 1));
   // This connector is its own peer, so the reference must resolve to the very object that holds
   // it.
   EXPECT_EQ(self->peer().ptr(), self.ptr());

   changeEverything(*p.root);
   p.sync();
   EXPECT_EQ(describe(*p.root), describe(*copy));
   // Equal trees alone would not show that the exchange finished; the owner must also have no
   // bytes left to send.
   EXPECT_EQ(p.owner.pendingSize(), 0u);
}

TEST(Populated, WritableCopyChangesReachTheOwner) {
   Pair p(populatedSystem(), Access::readWrite);
   p.sync();
   // The changes are made on the copy's tree, so each reference set here is to one of the copy's
   // entities and has to be turned into the owner's counterpart on the way up.
   changeEverything(*p.mirrored());
   p.sync();
   EXPECT_EQ(describe(*p.root), describe(*p.mirrored()));
}

// D is the type of the root itself, with no system above it. A failed ASSERT returns from this
// helper only, so the caller goes on to the remaining domains.
template <class D>
void domainArrivesEqualAndFollowsChanges(char const* name) {
   Pair p(populatedDomain<D>(name));
   p.sync();
   ASSERT_TRUE(p.copy.synced()) << name;
   auto copy = p.mirrored();
   ASSERT_TRUE(copy) << name;
   EXPECT_EQ(describe(*p.root), describe(*copy));
   EXPECT_EQ(copy->entityPtr(Zef::Name("own rails")).ptr(), copy->subdir(Zef::Name("rails")).ptr());

   p.root->entryIs(Zef::Name("state"), text("down"));
   p.root->entryDel(Zef::Name("long"));
   p.root->subdir(Zef::Name("rails"))->subdirDel(Zef::Name("deeper"));
   // The new directory must exist before the next statement points "own rails" at it. The
   // reference then leaves "rails" for a target created after the first sync.
   p.root->subdirIs(Zef::Name("late"))->entryIs(Zef::Name("a"), text(longText(40000)));
   p.root->entityPtrIs(Zef::Name("own rails"), p.root->subdir(Zef::Name("late")));
   // The root's type depends on D, so a branch not taken is never instantiated. A plain if would
   // require gpioIs and daughterCardSeepromDir on each of the four domain types.
   if constexpr (std::is_same_v<D, Inventory::StandbyDomain>) p.root->gpioIs(Zef::Name("gpio8"), 0x22);
   if constexpr (std::is_same_v<D, Inventory::DaughterDomain>) {
      p.root->daughterCardSeepromDir()->seepromDel(Zef::Name("slot1"));
      p.root->daughterCardSeepromDir()->seepromIs(Zef::Name("slot3"), 0x53);
   }
   p.sync();
   EXPECT_EQ(describe(*p.root), describe(*copy));
}

TEST(Populated, EachPowerDomainIsTheRootOfALink) {
   domainArrivesEqualAndFollowsChanges<Inventory::StandbyDomain>("standby");
   domainArrivesEqualAndFollowsChanges<Inventory::DaughterDomain>("daughter");
   domainArrivesEqualAndFollowsChanges<Inventory::PreMainPowerDomain>("premain");
   domainArrivesEqualAndFollowsChanges<Inventory::MainPowerDomain>("main");
}

}  // namespace
