#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <Inventory/model/Cardplane.h>
#include <Inventory/model/EndpointPlaneConnector.h>
#include <Inventory/model/PairedPlaneConnector.h>
#include <Inventory/model/PlaneConnector.h>

namespace {

using Inventory::EndpointPlaneConnector;
using Inventory::PairedPlaneConnector;
using Inventory::PlaneConnector;
using Inventory::PlaneConnectorId;
using Log = std::vector<std::string>;

// Records what every reactor interface of the plane connectors hears, plus
// zeroReferences and exceptions, as "<tag>: <event>".
template <class Base>
struct Recorder : Base {
   Recorder(Log* log, std::string tag) : log(log), tag(std::move(tag)) {}
   void record(std::string event) {
      log->push_back(tag + ": " + event);
      if (throwing) throw std::runtime_error("reactor failure");
   }
   void onZeroReferences() override { log->push_back(tag + ": zeroReferences"); }
   void onNotificationException(Zef::AttributeId id) override {
      log->push_back(tag + ": exception " + std::to_string(id));
   }
   Log* log;
   std::string tag;
   bool throwing = false;
};
using PlainRecorder = Recorder<PlaneConnector::Notifiee>;
struct EndpointRecorder : Recorder<EndpointPlaneConnector::Notifiee> {
   using Recorder::Recorder;
   void onEndpoint(std::uint32_t id) override { record("endpoint " + std::to_string(id)); }
};
struct PairedRecorder : Recorder<PairedPlaneConnector::Notifiee> {
   using Recorder::Recorder;
   void onPeer() override { record("peer"); }
   void onPinCount() override { record("pinCount"); }
};

// A registered reactor; a weak one does not keep its connector alive.
template <class R>
Zef::Ptr<R> attach(Zef::Ptr<PlaneConnector> const& c, Log& log, std::string tag, bool weak = false) {
   auto r = Zef::create<R>(&log, std::move(tag));
   r->isRegisteredNotifieeIs(true);
   r->notifierIs(c);
   if (weak) r->isWeakReferenceIs(true);
   return r;
}

PlaneConnectorId const id{2, 5};

TEST(EndpointPlaneConnector, EndpointAnnouncementsReachOnlyEndpointReactors) {
   Log log;
   auto cp = Zef::create<Inventory::Cardplane>(Zef::Name("plane"));
   auto ec = cp->endpointConnectorIs(id);
   auto plain = attach<PlainRecorder>(ec, log, "plain");
   auto endpoints = attach<EndpointRecorder>(ec, log, "endpoints");
   auto paired = attach<PairedRecorder>(ec, log, "paired");

   auto endpoint = ec->endpointIs(7);
   EXPECT_EQ(endpoint->parentAttrId(), 386);
   EXPECT_EQ(endpoint->parent().ptr(), ec.ptr());
   EXPECT_EQ(ec->endpointIs(7).ptr(), endpoint.ptr());
   EXPECT_EQ(ec->changeCount(), 2u);
   EXPECT_EQ(log, (Log{"endpoints: endpoint 7"}));

   EXPECT_EQ(ec->endpointDel(8), nullptr);
   EXPECT_EQ(ec->endpointDel(7).ptr(), endpoint.ptr());
   EXPECT_EQ(endpoint->parent(), nullptr);
   EXPECT_EQ(ec->endpoint(7), nullptr);
   EXPECT_EQ(ec->changeCount(), 3u);
   EXPECT_EQ(ec->accessCount(), 1u);
   EXPECT_EQ(log, (Log{"endpoints: endpoint 7", "endpoints: endpoint 7"}));

   endpoints->throwing = true;
   ec->endpointIs(0);
   EXPECT_EQ(log.back(), "endpoints: exception 386");
}

TEST(EndpointPlaneConnector, DestructionAnnouncesEachEndpointBeforeUnlinkingReactors) {
   Log log;
   Zef::Ptr<EndpointPlaneConnector> ec = Zef::create<EndpointPlaneConnector>(id);
   auto first = ec->newEndpoint(1);
   auto second = ec->newEndpoint(2);
   auto plain = attach<PlainRecorder>(ec, log, "plain", /*weak=*/true);
   auto endpoints = attach<EndpointRecorder>(ec, log, "endpoints", /*weak=*/true);
   ec = nullptr;
   ASSERT_EQ(log.size(), 4u);
   EXPECT_EQ(log[0], "plain: zeroReferences");
   EXPECT_EQ(log[1], "endpoints: zeroReferences");
   EXPECT_EQ(std::count(log.begin() + 2, log.end(), "endpoints: endpoint 1"), 1);
   EXPECT_EQ(std::count(log.begin() + 2, log.end(), "endpoints: endpoint 2"), 1);
   EXPECT_EQ(first->parent(), nullptr);
   EXPECT_EQ(second->parent(), nullptr);
   EXPECT_EQ(plain->notifier(), nullptr);
   EXPECT_EQ(endpoints->notifier(), nullptr);
}

TEST(PairedPlaneConnector, PeerIsACountedReferenceSetByIdentity) {
   Log log;
   auto cp = Zef::create<Inventory::Cardplane>(Zef::Name("plane"));
   Zef::Ptr<PairedPlaneConnector> a = cp->pairedConnectorIs(PlaneConnectorId{1, 1});
   Zef::Ptr<PairedPlaneConnector> b = cp->pairedConnectorIs(PlaneConnectorId{1, 2});
   auto onA = attach<PairedRecorder>(a, log, "a");
   auto onB = attach<PairedRecorder>(b, log, "b", /*weak=*/true);

   a->peerIs(nullptr);
   EXPECT_EQ(a->changeCount(), 0u);
   a->peerIs(b);
   a->peerIs(b);
   EXPECT_EQ(a->peer().ptr(), b.ptr());
   EXPECT_EQ(a->changeCount(), 1u);
   EXPECT_EQ(log, (Log{"a: peer"}));

   // b lives on through a's reference after leaving the cardplane; its own peer is untouched.
   cp->pairedConnectorDel(b->id());
   b = nullptr;
   ASSERT_NE(onB->notifier(), nullptr);
   EXPECT_EQ(onB->notifier()->peer(), nullptr);

   // Clearing the peer releases b before the change is announced; b's
   // destruction announces nothing of its own.
   a->peerIs(nullptr);
   EXPECT_EQ(a->changeCount(), 2u);
   EXPECT_EQ(log, (Log{"a: peer", "b: zeroReferences", "a: peer"}));
   EXPECT_EQ(onB->notifier(), nullptr);
}

TEST(PairedPlaneConnector, MutualPeersLiveUntilOneOfThemIsCleared) {
   Log log;
   Zef::Ptr<PairedPlaneConnector> a = Zef::create<PairedPlaneConnector>(PlaneConnectorId{1, 1});
   Zef::Ptr<PairedPlaneConnector> b = Zef::create<PairedPlaneConnector>(PlaneConnectorId{1, 2});
   a->peerIs(b);
   b->peerIs(a);
   auto onA = attach<PairedRecorder>(a, log, "a", /*weak=*/true);
   auto onB = attach<PairedRecorder>(b, log, "b", /*weak=*/true);
   a = nullptr;
   b = nullptr;
   ASSERT_NE(onA->notifier(), nullptr);
   ASSERT_NE(onB->notifier(), nullptr);
   // Clearing a's peer frees b, which releases a; a dies once the caller lets go.
   onA->notifier()->peerIs(nullptr);
   EXPECT_EQ(onA->notifier(), nullptr);
   EXPECT_EQ(onB->notifier(), nullptr);
   EXPECT_EQ(log, (Log{"b: zeroReferences", "a: peer", "a: zeroReferences"}));
}

TEST(PairedPlaneConnector, PinCountCountsAndAnnouncesOnlyRealChanges) {
   Log log;
   Zef::Ptr<PairedPlaneConnector> c = Zef::create<PairedPlaneConnector>(id);
   c->pinCountIs(0);
   c->pinCountIs(7);  // no reactor yet: stored and counted all the same
   EXPECT_EQ(c->pinCount(), 7u);
   EXPECT_EQ(c->changeCount(), 1u);

   auto r = attach<PairedRecorder>(c, log, "r");
   c->pinCountIs(65535);
   c->pinCountIs(65535);
   EXPECT_EQ(c->pinCount(), 65535u);
   EXPECT_EQ(c->changeCount(), 2u);
   EXPECT_EQ(log, (Log{"r: pinCount"}));

   // A handler's exception reaches the reactor's hook with the attribute's id.
   r->throwing = true;
   c->pinCountIs(1);
   c->peerIs(c);
   c->peerIs(nullptr);  // a connector that names itself keeps itself alive until cleared
   EXPECT_EQ(log, (Log{"r: pinCount", "r: pinCount", "r: exception 387", "r: peer", "r: exception 386",
                       "r: peer", "r: exception 386"}));
   EXPECT_EQ(c->pinCount(), 1u);
   EXPECT_EQ(c->peer(), nullptr);
}

// A reactor of either subclass's interface stands on the other subclass's
// connector through PlaneConnector's list: it is linked, hears the zero
// references that all reactors hear and none of the other's announcements, and
// its typed notifier is null since the connector is not of its class.
TEST(PlaneConnector, AReactorOfOneSubclassStandsOnTheOthersList) {
   Log log;
   auto cp = Zef::create<Inventory::Cardplane>(Zef::Name("plane"));
   Zef::Ptr<PlaneConnector> ec = cp->endpointConnectorIs(id);
   Zef::Ptr<PlaneConnector> pc = cp->pairedConnectorIs(PlaneConnectorId(3, 1));
   auto pairedOnEndpoint = attach<PairedRecorder>(ec, log, "paired", /*weak=*/true);
   auto endpointOnPaired = attach<EndpointRecorder>(pc, log, "endpoints", /*weak=*/true);
   auto plainOnPaired = attach<PlainRecorder>(pc, log, "plain", /*weak=*/true);
   EXPECT_EQ(pairedOnEndpoint->zefNotifier(), ec.ptr());
   EXPECT_EQ(endpointOnPaired->zefNotifier(), pc.ptr());
   EXPECT_EQ(pairedOnEndpoint->notifier(), nullptr);
   EXPECT_EQ(endpointOnPaired->notifier(), nullptr);
   EXPECT_EQ(plainOnPaired->notifier().ptr(), pc.ptr());
   EXPECT_EQ(ec->reactorCount(), 1u);
   EXPECT_EQ(pc->reactorCount(), 2u);

   Zef::dynamicPtrCast<EndpointPlaneConnector>(ec)->endpointIs(4);
   auto paired = Zef::dynamicPtrCast<PairedPlaneConnector>(pc);
   paired->pinCountIs(9);
   paired->peerIs(ec);
   EXPECT_TRUE(log.empty());

   paired->peerIs(nullptr);
   paired = nullptr;
   cp = nullptr;  // the connectors go with their cardplane and the handles here
   ec = nullptr;
   pc = nullptr;
   EXPECT_EQ(log, (Log{"paired: zeroReferences", "endpoints: zeroReferences", "plain: zeroReferences"}));
   EXPECT_EQ(pairedOnEndpoint->zefNotifier(), nullptr);
   EXPECT_EQ(endpointOnPaired->zefNotifier(), nullptr);
}

}  // namespace
