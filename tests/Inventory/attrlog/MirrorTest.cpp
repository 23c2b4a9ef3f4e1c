/*
 * Checks that a tree published by an owner session is reproduced in a copy session and kept
 * current there. The tests build a small inventory tree, let exchange carry the encoded bytes
 * between the two sessions, and compare the text describe gives for both trees. An edit reaches
 * the other side only when bytes are moved again, so the order of edit, exchange and compare
 * matters. Two tests feed hand-built frames straight to the owner, and the last one uses a socket
 * pair pumped in turn instead of exchange.
 */
#include "Populated.h"

#include <Zef/attrlog/Link.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace MirrorTest;

Zef::Ptr<Inventory::ModularSystem> sampleSystem() {
   auto s = Inventory::modularSystemFactory("sys");
   auto chassis = s->chassisIs("chassis");
   chassis->sidIs("sid-1");
   chassis->systemMacAddrIs(Dovik::EthAddr({1, 2, 3, 4, 5, 6}));
   auto plane = chassis->cardplaneIs("plane");
   for (std::uint32_t slot = 1; slot <= 4; ++slot) {
      auto desc = chassis->cardSlotIs(slot);
      // Two trays serve four slots: odd slots get tray 2 and even slots tray 1, so the copy also
      // has to reproduce references that share a target.
      desc->fanTraySlotIs(0, chassis->fanTraySlotIs(1 + slot % 2));
      auto card = s->cardIs(slot);
      card->cardTypeIs("linecard");
      card->slotDescIs(desc);
      card->suboptimalSlotsIs(Zef::String8(std::string_view("s" + std::to_string(slot))), slot % 2 == 0);
      auto connector = card->connectorIs(1);
      connector->numConnectionsIs(static_cast<std::uint8_t>(slot));
      connector->endpointIs(slot * 10);
      auto daughter = card->daughterCardIs("phy");
      daughter->seepromIs("eeprom", Hardware::SmbusDeviceId(0x50));
      daughter->smbusIs("bus0");
      plane->pairedConnectorIs(Inventory::PlaneConnectorId(slot, 1))
          ->pinCountIs(static_cast<std::uint16_t>(slot));
   }
   auto a = plane->pairedConnector(Inventory::PlaneConnectorId(1, 1));
   auto b = plane->pairedConnector(Inventory::PlaneConnectorId(2, 1));
   // The two connectors now keep each other alive. Whoever takes this tree must call clearCycles
   // on it at the end; Pair does that in its destructor.
   a->peerIs(b);
   b->peerIs(a);
   s->portRoleIs("Ethernet1", "uplink");
   s->generationIdMarkerIs(7);
   return s;
}

TEST(Mirror, FirstSyncCopiesEverythingAndFollowsChanges) {
   Pair p(sampleSystem());
   exchange(p.owner, p.copy);
   ASSERT_TRUE(p.copy.synced());
   auto copy = p.mirrored();
   ASSERT_TRUE(copy);
   EXPECT_EQ(describe(*p.root), describe(*copy));
   // References point at the copy's own objects.
   auto plane = copy->chassis()->cardplane();
   auto a = plane->pairedConnector(Inventory::PlaneConnectorId(1, 1));
   auto b = plane->pairedConnector(Inventory::PlaneConnectorId(2, 1));
   // Comparing pointers rather than contents shows that the peers resolve to connectors inside the
   // copied tree, even though the two refer to each other.
   EXPECT_EQ(a->peer().ptr(), b.ptr());
   EXPECT_EQ(b->peer().ptr(), a.ptr());
   EXPECT_EQ(copy->card(3)->slotDesc().ptr(), copy->chassis()->cardSlot(3).ptr());

   p.root->cardIs(5)->cardTypeIs("supervisor");
   p.root->cardDel(2);
   // Card 1's connector was given endpoint 1 * 10, so this removes its only endpoint.
   p.root->card(1)->connector(1)->endpointDel(10);
   p.root->portRoleIs("Ethernet1", "downlink");
   p.root->generationIdMarkerInc(3);
   p.root->chassis()
       ->cardplane()
       ->pairedConnector(Inventory::PlaneConnectorId(3, 1))
       ->peerIs(a.ptr() ? nullptr : nullptr);
   exchange(p.owner, p.copy);
   EXPECT_EQ(describe(*p.root), describe(*copy));
   EXPECT_EQ(p.owner.pendingSize(), 0u);
}

TEST(Mirror, NothingIsEchoedBack) {
   Pair p(sampleSystem(), Access::readWrite);
   exchange(p.owner, p.copy);
   // Taken after the first exchange, so the count covers building the tree and the later
   // difference comes from this test's own edits.
   std::size_t const before = p.root->changeCount();
   p.root->card(1)->cardTypeIs("changed");
   p.root->cardIs(9);
   exchange(p.owner, p.copy);
   EXPECT_EQ(p.root->card(1)->cardType(), "changed");
   EXPECT_EQ(p.root->changeCount(), before + 1);  // only the local cardIs
   EXPECT_EQ(describe(*p.root), describe(*p.mirrored()));
}

TEST(Mirror, WritableCopySendsItsChangesIncludingNewChildren) {
   Pair p(sampleSystem(), Access::readWrite);
   exchange(p.owner, p.copy);
   auto copy = p.mirrored();
   auto card = copy->cardIs(12);
   card->cardTypeIs("from-copy");
   card->daughterCardIs("d")->fdlHashIs("h");
   copy->card(1)->hwEpochIs("e2");
   copy->portRoleDel("Ethernet1");
   exchange(p.owner, p.copy);
   // Stops the test here if the new card did not arrive, since the next lines dereference it.
   ASSERT_TRUE(p.root->card(12));
   EXPECT_EQ(p.root->card(12)->cardType(), "from-copy");
   EXPECT_EQ(describe(*p.root), describe(*copy));
   // And the owner's later change of the copy's child comes back.
   p.root->card(12)->cardTypeIs("owner-changed");
   exchange(p.owner, p.copy);
   EXPECT_EQ(copy->card(12)->cardType(), "owner-changed");
}

TEST(Mirror, ReadOnlyPeerCannotChangeTheOwner) {
   Pair p(sampleSystem(), Access::readOnly);
   exchange(p.owner, p.copy);
   std::string const before = describe(*p.root);
   // A copy of a read-only tree sends nothing of its local changes...
   p.mirrored()->cardDelAll();
   exchange(p.owner, p.copy);
   EXPECT_EQ(describe(*p.root), before);
   // ...and whatever a peer writes is refused, ending the session.
   std::vector<char> bytes;
   Zef::NboAttrLog::Writer w(bytes);
   w.u32(2 + 1 + 8 + 4 + 4);
   w.u8(Zef::NboAttrLog::tokenOpen);
   w.u8(static_cast<std::uint8_t>(Zef::NboAttrLog::Kind::end));
   w.u64(5);
   w.i32(259);
   w.u8(Zef::NboAttrLog::tokenCommit);
   // The length prefix counts only what follows it. The body is 1 + 1 + 8 + 4 + 1 = 15 bytes, so
   // the 19 written first is replaced through index 3, the lowest byte in network order.
   bytes[3] = static_cast<char>(bytes.size() - 4);
   try {
      p.owner.received(bytes.data(), bytes.size());
      FAIL() << "accepted a write from a read-only peer";
   } catch (Zef::NboAttrLog::ProtocolException const& e) {
      // Only the start of the message is matched, so the text after the colon may vary.
      EXPECT_NE(std::string(e.what()).find("write-update from readonly proxy: "), std::string::npos);
   }
   EXPECT_EQ(describe(*p.root), before);
}

struct Strings : ::testing::TestWithParam<std::size_t> {};

TEST_P(Strings, ArriveWholeAlsoWhenChangedHalfWay) {
   Pair p(sampleSystem());
   exchange(p.owner, p.copy);
   std::string big(GetParam(), 'x');
   for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
   auto card = p.root->card(1);
   card->descriptionIs(Zef::String8(std::string_view(big)));
   // Move only a little, then change the text while its pieces are on their way.
   for (int i = 0; i < 3; ++i) {
      // Three rounds move at most 120000 bytes, so the 1048576-byte text is certainly still
      // incomplete when it is replaced. The shortest texts may have arrived whole by then, which
      // covers a change after delivery.
      p.owner.flow();
      std::size_t n = std::min<std::size_t>(40000, p.owner.pendingSize());
      // The bytes are copied out before consumed is called, because pending points into the
      // sender's own storage.
      std::string bytes(p.owner.pending(), n);
      p.owner.consumed(n);
      p.copy.received(bytes.data(), n);
   }
   std::string second = big + "-second";
   card->descriptionIs(Zef::String8(std::string_view(second)));
   // The rest travels in chunks of 7000 bytes, so frames are also cut at places unrelated to their
   // boundaries. The copy must end with the second text alone, with no pieces of the first mixed
   // in.
   exchange(p.owner, p.copy, 7000);
   EXPECT_EQ(p.mirrored()->card(1)->description().view(), second);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Strings, ::testing::Values(0, 1, 40000, 1 << 20));

TEST(Mirror, SlowPeerNeitherBlocksNorGrowsTheSender) {
   Pair p(sampleSystem());
   p.owner.softLimitIs(Zef::NboAttrLog::bufferBlock);
   exchange(p.owner, p.copy);
   auto card = p.root->card(1);
   // Nothing is consumed during the loop, so a sender that queued each update would outgrow the
   // limit. It has to hold back and later send current values; the last pass leaves 999999 and
   // "a".
   for (std::uint32_t i = 0; i < 1000000; ++i) {
      card->generationIdMarkerIs(i);
      p.root->portRoleIs("Ethernet1", i % 2 ? "a" : "b");
      p.owner.flow();
      ASSERT_LE(p.owner.pendingSize(), Zef::NboAttrLog::bufferBlock);
   }
   exchange(p.owner, p.copy);
   EXPECT_EQ(p.mirrored()->card(1)->generationIdMarker().value(), 999999u);
   EXPECT_EQ(describe(*p.root), describe(*p.mirrored()));
}

TEST(Mirror, RemountBringsAnOldCopyUpToDateKeepingIdentity) {
   auto root = sampleSystem();
   Zef::Ptr<Inventory::ModularSystem> copy;
   Zef::Ptr<Inventory::Card> kept;
   {
      // The inner scope ends the first session while copy and kept hold on to the mirrored objects
      // for the second one.
      Pair p(root);
      exchange(p.owner, p.copy);
      copy = p.mirrored();
      kept = copy->card(3);
      p.copy.close();
   }
   // Pair's destructor has already run clearCycles on root, so connectors 1 and 2 have no peers
   // when the second session starts.
   root->cardDel(4);
   root->cardIs(6)->cardTypeIs("new");
   root->card(3)->cardTypeIs("updated");
   Session owner(Session::Side::owner);
   Session again(Session::Side::copy);
   owner.publish(root, Access::readOnly);
   // Mounting with the old tree makes the session update it in place, which the pointer checks
   // below confirm for the root and for card 3.
   again.mount(copy);
   exchange(owner, again);
   EXPECT_EQ(again.root().ptr(), copy.ptr());
   EXPECT_EQ(copy->card(3).ptr(), kept.ptr());
   EXPECT_FALSE(copy->card(4));
   EXPECT_EQ(describe(*root), describe(*copy));
   // No Pair manages these sessions, so the test repeats its teardown order: close both, then
   // break the cycles.
   owner.close();
   again.close();
   clearCycles(*root);
   clearCycles(*copy);
}

TEST(Mirror, BadBytesEndTheSessionWithAMessage) {
   struct Case {
      char const* name;
      std::vector<unsigned char> bytes;
   };
   // The first four bytes of a case are the frame length. The first case has nothing after them,
   // so it must be refused on the length alone.
   std::vector<Case> const cases = {
       {"huge frame", {0xff, 0xff, 0xff, 0xff}},
       {"missing tokens", {0, 0, 0, 3, 9, 9, 9}},
       {"unknown kind", {0, 0, 0, 3, 1, 0x7f, 3}},
       {"slot out of range",
        {0, 0, 0, 24, 1, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 1, 3, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 3}},
   };
   for (auto const& c : cases) {
      // A refused frame ends the session, so each case gets a new pair. Access is readWrite so
      // that the refusal cannot come from the read-only check.
      Pair p(sampleSystem(), Access::readWrite);
      exchange(p.owner, p.copy);
      std::string const before = describe(*p.root);
      EXPECT_ANY_THROW(p.owner.received(reinterpret_cast<char const*>(c.bytes.data()), c.bytes.size()))
          << c.name;
      p.owner.close();
      EXPECT_EQ(describe(*p.root), before) << c.name;
   }
}

TEST(Link, MirrorsOverASocketPair) {
   int fds[2];
   ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
   auto root = sampleSystem();
   Zef::NboAttrLog::Link owner(fds[0]);
   Zef::NboAttrLog::Link copy(fds[1]);
   owner.publish(root, Access::readOnly);
   copy.mount();
   // Both ends run on this thread, so they are pumped alternately. The limit of 1000 rounds turns
   // a stalled sync into a failed assertion instead of an endless loop.
   for (int i = 0; i < 1000 && !copy.synced(); ++i) {
      owner.pump();
      copy.pump();
   }
   ASSERT_TRUE(copy.synced());
   auto mirrored = Zef::dynamicPtrCast<Inventory::ModularSystem>(copy.root());
   EXPECT_EQ(describe(*root), describe(*mirrored));
   ::close(dup(fds[1]));
   owner.close("done");
   // The copy learns of the owner's close only by pumping, so it gets a few rounds before its
   // state is checked.
   for (int i = 0; i < 10; ++i) copy.pump();
   EXPECT_FALSE(copy.isOpen());
   EXPECT_FALSE(copy.error().empty());
   EXPECT_TRUE(mirrored->card(1));  // the copy stays readable
   clearCycles(*root);
   clearCycles(*mirrored);
}

}  // namespace
