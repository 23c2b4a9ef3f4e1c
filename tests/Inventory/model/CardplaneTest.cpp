/*
 * Checks how a Cardplane keeps its three member collections and what it tells its reactors. Each
 * test changes the cardplane and compares the lines that Recorder objects wrote to a shared log,
 * along with the change and access counters. The fixture supplies the log, the cardplane and
 * attach(), which connects a recorder. What was done before attach() is not in the log, so the
 * order of those calls is part of each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <Inventory/model/Cardplane.h>

namespace {

using Inventory::Cardplane;
using Inventory::PlaneConnectorId;

std::string text(PlaneConnectorId const& id) {
   return std::to_string(id.slotId().value()) + "/" + std::to_string(id.connectorNum().value());
}

// Logs every announcement as "<tag>: <handler> <key>"; `during` runs inside
// each member handler, `throwing` makes the member handlers throw.
struct Recorder : Cardplane::NotifieeConst {
   // The log pointer is borrowed and shared by the recorders of a test, which puts their entries
   // in one common order. The log must outlive them.
   Recorder(std::vector<std::string>* log, std::string tag) : log(log), tag(std::move(tag)) {}
   void record(std::string event) {
      // Logs first, so the entry exists even if the handler then throws. The zero-reference and
      // exception handlers write to the log directly and so neither run `during` nor throw.
      log->push_back(tag + ": " + event);
      if (during) during();
      if (throwing) throw std::runtime_error("reactor failure");
   }
   void onPowerSmbus(Zef::Name name) override { record("powerSmbus " + name.stdString()); }
   void onPairedConnector(PlaneConnectorId const& id) override { record("paired " + text(id)); }
   void onEndpointConnector(PlaneConnectorId const& id) override { record("endpoint " + text(id)); }
   void onZeroReferences() override { log->push_back(tag + ": zeroReferences"); }
   void onNotificationException(Zef::AttributeId id) override {
      log->push_back(tag + ": exception " + std::to_string(id));
   }
   std::vector<std::string>* log;
   std::string tag;
   std::function<void()> during;
   bool throwing = false;
};

class CardplaneTest : public ::testing::Test {
protected:
   // A registered reactor; a weak one does not keep the cardplane alive.
   Zef::Ptr<Recorder> attach(std::string tag, bool weak = false) {
      auto r = Zef::create<Recorder>(&log, std::move(tag));
      r->isRegisteredNotifieeIs(true);
      r->notifierIs(cp);
      if (weak) r->isWeakReferenceIs(true);
      return r;
   }
   // Declared before the cardplane and therefore destroyed after it, so there is still a log to
   // write to while the cardplane goes away.
   std::vector<std::string> log;
   Zef::Ptr<Cardplane> cp = Zef::create<Cardplane>(Zef::Name("plane"));
   PlaneConnectorId const id{2, 5};
};

TEST_F(CardplaneTest, FindOrCreateAnnouncesOnlyNewMembersAndKeepsTheConnectorMapsApart) {
   auto r = attach("r");
   auto bus = cp->powerSmbusIs(Zef::Name("pwr"));
   auto paired = cp->pairedConnectorIs(id);
   auto endpoint = cp->endpointConnectorIs(id);
   // The three calls use two maps with the same id, and all three create something.
   EXPECT_EQ(cp->changeCount(), 3u);
   EXPECT_EQ(log, (std::vector<std::string>{"r: powerSmbus pwr", "r: paired 2/5", "r: endpoint 2/5"}));
   EXPECT_NE(static_cast<Inventory::PlaneConnector*>(paired.ptr()), endpoint.ptr());
   EXPECT_EQ(bus->parentAttrId(), 258);
   EXPECT_EQ(paired->parentAttrId(), 259);
   EXPECT_EQ(endpoint->parentAttrId(), 260);
   for (Zef::Entity* child : {static_cast<Zef::Entity*>(bus.ptr()), static_cast<Zef::Entity*>(paired.ptr()),
                              static_cast<Zef::Entity*>(endpoint.ptr())}) {
      EXPECT_EQ(child->parent().ptr(), cp.ptr());
   }
   EXPECT_EQ(paired->id(), id);

   log.clear();
   EXPECT_EQ(cp->powerSmbusIs(Zef::Name("pwr")).ptr(), bus.ptr());
   EXPECT_EQ(cp->pairedConnectorIs(id).ptr(), paired.ptr());
   EXPECT_EQ(cp->endpointConnectorIs(id).ptr(), endpoint.ptr());
   // The repeated calls return the existing members and announce nothing, yet each still counts as
   // a change: 3 + 3 = 6.
   EXPECT_EQ(cp->changeCount(), 6u);
   EXPECT_TRUE(log.empty());
   // Removing from one connector map leaves the other alone.
   cp->pairedConnectorDel(id);
   EXPECT_EQ(cp->endpointConnector(id).ptr(), endpoint.ptr());
}

TEST_F(CardplaneTest, NewMemberIsAttachedUncountedAndLookUpCountsAnAccess) {
   auto r = attach("r");
   // The new... form attaches the member to its parent but skips both the counter and the
   // announcement, which the ...Is form does not.
   auto paired = cp->newPairedConnector(id);
   EXPECT_EQ(cp->changeCount(), 0u);
   EXPECT_EQ(cp->accessCount(), 0u);
   EXPECT_TRUE(log.empty());
   EXPECT_EQ(paired->parent().ptr(), cp.ptr());

   EXPECT_EQ(cp->pairedConnector(id).ptr(), paired.ptr());
   EXPECT_EQ(cp->pairedConnector(PlaneConnectorId{2, 6}), nullptr);
   EXPECT_EQ(cp->powerSmbus(Zef::Name("none")), nullptr);
   // Two of the three lookups found nothing and were counted all the same. The const view below
   // finds the member without counting.
   EXPECT_EQ(cp->accessCount(), 3u);
   Cardplane const& view = *cp;
   EXPECT_EQ(view.pairedConnector(id).ptr(), paired.ptr());
   EXPECT_EQ(cp->accessCount(), 3u);
}

TEST_F(CardplaneTest, DeleteDetachesTheMemberBeforeAnnouncingIt) {
   auto r = attach("r");
   auto endpoint = cp->endpointConnectorIs(id);
   log.clear();
   std::uint32_t const changes = cp->changeCount();
   // Deleting an unknown id returns null and has no effect on counter or log.
   EXPECT_EQ(cp->endpointConnectorDel(PlaneConnectorId{3, 5}), nullptr);
   EXPECT_EQ(cp->changeCount(), changes);
   EXPECT_TRUE(log.empty());

   bool detachedWhenHeard = false;
   // Runs inside the handler, so it sees the state at the moment of the announcement. By then the
   // member must have lost its parent and be gone from the map.
   r->during = [&] {
      Cardplane const& view = *cp;
      detachedWhenHeard = !endpoint->parent() && !view.endpointConnector(id);
   };
   EXPECT_EQ(cp->endpointConnectorDel(id).ptr(), endpoint.ptr());
   EXPECT_TRUE(detachedWhenHeard);
   EXPECT_EQ(cp->changeCount(), changes + 1);
   EXPECT_EQ(log, (std::vector<std::string>{"r: endpoint 2/5"}));
}

TEST_F(CardplaneTest, DeleteAllRemovesEachMemberWithOneCountAndOneAnnouncement) {
   // Made before the recorder is attached and without counting, so the 3 changes and 3 log lines
   // below come from the deletion alone.
   for (std::uint32_t num : {1u, 2u, 3u}) cp->newPairedConnector(PlaneConnectorId{1, num});
   auto r = attach("r");
   cp->pairedConnectorDelAll();
   EXPECT_EQ(cp->changeCount(), 3u);
   ASSERT_EQ(log.size(), 3u);
   for (std::uint32_t num : {1u, 2u, 3u}) {
      // Each line is counted instead of comparing the whole log, because the order in which
      // members go is left open.
      EXPECT_EQ(std::count(log.begin(), log.end(), "r: paired 1/" + std::to_string(num)), 1);
   }
   auto it = cp->pairedConnectorIter();
   EXPECT_FALSE(it);
   // An iterator over the empty collection is false, and deleting through it is a no-op that
   // returns null.
   EXPECT_EQ(cp->pairedConnectorDel(it), nullptr);
   EXPECT_EQ(cp->changeCount(), 3u);
}

TEST_F(CardplaneTest, ReactorExceptionGoesToItsOwnHookAndLaterReactorsStillHear) {
   auto first = attach("first");
   auto second = attach("second");
   first->throwing = true;
   auto bus = cp->powerSmbusIs(Zef::Name("pwr"));
   // The failing reactor gets its own exception call, with the attribute id 258 of powerSmbus,
   // before the second reactor hears the event. The new bus stays in place.
   EXPECT_EQ(log, (std::vector<std::string>{"first: powerSmbus pwr", "first: exception 258",
                                            "second: powerSmbus pwr"}));
   EXPECT_EQ(cp->powerSmbus(Zef::Name("pwr")).ptr(), bus.ptr());
}

TEST_F(CardplaneTest, DestructionAnnouncesBusesThenPairedThenEndpointConnectors) {
   auto busA = cp->newPowerSmbus(Zef::Name("a"));
   auto busB = cp->newPowerSmbus(Zef::Name("b"));
   auto paired = cp->newPairedConnector(id);
   auto endpoint = cp->newEndpointConnector(id);
   // The reactor has to be weak. A strong one would keep the cardplane alive, and clearing `cp`
   // would destroy nothing.
   auto r = attach("r", /*weak=*/true);
   cp = nullptr;
   ASSERT_EQ(log.size(), 5u);
   EXPECT_EQ(log[0], "r: zeroReferences");
   // Either order of the two buses is accepted, but both must come before the paired connector,
   // and that before the endpoint.
   EXPECT_TRUE((log[1] == "r: powerSmbus a" && log[2] == "r: powerSmbus b") ||
               (log[1] == "r: powerSmbus b" && log[2] == "r: powerSmbus a"));
   EXPECT_EQ(log[3], "r: paired 2/5");
   EXPECT_EQ(log[4], "r: endpoint 2/5");
   for (Zef::Entity* child :
        {static_cast<Zef::Entity*>(busA.ptr()), static_cast<Zef::Entity*>(busB.ptr()),
         static_cast<Zef::Entity*>(paired.ptr()), static_cast<Zef::Entity*>(endpoint.ptr())}) {
      // The local pointers keep the children alive beyond their parent, so their parent link has
      // to be cleared or it would point to a destroyed object.
      EXPECT_EQ(child->parent(), nullptr);
   }
   EXPECT_EQ(r->notifier(), nullptr);
}

}  // namespace
