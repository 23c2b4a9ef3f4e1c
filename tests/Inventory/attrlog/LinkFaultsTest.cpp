// Regressions for faults a mirror of this kind is prone to: texts of members
// half sent when they change, members that wait for a reference during a full
// copy, long keys, interleaved pieces from a peer, reactors that answer a
// sweep, oversized texts, and one failing link among several.

#include "Populated.h"

#include <sys/socket.h>
#include <unistd.h>

#include <Zef/attrlog/Codec.h>
#include <Zef/attrlog/Link.h>
#include <Zef/attrlog/LinkSession.h>
#include <Zef/attrlog/Wire.h>

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

// Moves at most n bytes from the owner to the copy.
void trickle(Pair<ModularSystem>& p, std::size_t n) {
   p.owner.flow();
   n = std::min(n, p.owner.pendingSize());
   std::string bytes(p.owner.pending(), n);
   p.owner.consumed(n);
   p.copy.received(bytes.data(), n);
}

// A member's long text that changes, or whose member goes, while its pieces
// are on their way: the peer gets the new value or the removal, never the old
// value, a mixture, or an empty value.
TEST(AttrLogFaults, AMemberTextHalfSentIsReplacedOrRemoved) {
   struct Case {
      char const* name;
      std::function<void(ModularSystem&)> change;
   };
   std::vector<Case> const cases = {
       {"value changed", [](ModularSystem& s) { s.portRoleIs(text("long"), text(longText(90000, 'n'))); }},
       {"value made short", [](ModularSystem& s) { s.portRoleIs(text("long"), text("short")); }},
       {"key removed", [](ModularSystem& s) { s.portRoleDel(text("long")); }},
       {"key removed and set again", [](ModularSystem& s) {
           s.portRoleDel(text("long"));
           s.portRoleIs(text("long"), text("again"));
        }}};
   for (Case const& c : cases) {
      Pair p(modularSystemFactory(Zef::Name("sys")));
      p.sync();
      p.root->portRoleIs(text("long"), text(longText(200000)));
      for (int i = 0; i < 3; ++i) trickle(p, 40000);
      ASSERT_EQ(p.mirrored()->portRole(text("long")), "") << c.name << ": the value arrived too early";
      c.change(*p.root);
      p.sync(7000);
      EXPECT_EQ(describe(*p.root), describe(*p.mirrored())) << c.name;
   }
}

// Counts the removals a directory's reactors hear for entity pointers.
struct EntityPtrRemovals : Zef::Dir::NotifieeConst {
   void onEntityPtr(Zef::Name name) override {
      if (!notifier()->entityPtr(name)) ++removed;
   }
   int removed = 0;
};

// During a remount, a directory's pointer to an entity that is announced only
// later waits; the end of the directory's full copy waits with it, so the
// copy never loses the member in between.
TEST(AttrLogFaults, AMemberWaitingForAReferenceIsNotRemovedByTheEndOfItsFullCopy) {
   auto root = populatedSystem();
   auto seeprom = root->card(1)->daughterCard(Zef::Name("phy"))->seeprom();
   root->chassis()->component()->entityPtrIs(Zef::Name("eeprom of card 1"), seeprom);
   Zef::Ptr<ModularSystem> copy;
   {
      Pair p(root);
      p.sync();
      copy = p.mirrored();
   }
   ASSERT_TRUE(copy->chassis()->component()->entityPtr(Zef::Name("eeprom of card 1")));
   auto counter = Zef::create<EntityPtrRemovals>();
   counter->isRegisteredNotifieeIs(true);
   counter->notifierIs(copy->chassis()->component());

   Session owner(Session::Side::owner);
   Session again(Session::Side::copy);
   owner.publish(root, Access::readOnly);
   again.mount(copy);
   int const steps = exchange(owner, again, 1 << 20, 500);
   EXPECT_LT(steps, 500);
   ASSERT_TRUE(again.synced());
   EXPECT_EQ(counter->removed, 0);
   EXPECT_EQ(describe(*root), describe(*copy));
   counter->notifierIs(nullptr);
   owner.close();
   again.close();
   clearCycles(*root);
   clearCycles(*copy);
}

// Keys up to the stated maximum travel with values of any length; a longer
// key ends the session at the sender with a clear message.
TEST(AttrLogFaults, LongKeysTravelWithValuesOfAnyLength) {
   for (std::size_t keyLength : {32735u, 40000u, 49117u, 49118u}) {
      for (std::size_t valueLength : {0u, 1u, 100u, 70000u}) {
         Pair p(modularSystemFactory(Zef::Name("sys")));
         p.sync();
         p.root->portRoleIs(text(longText(keyLength, 'K')), text(longText(valueLength, 'v')));
         int const steps = p.sync(1 << 20, 100000);
         EXPECT_LT(steps, 100000) << keyLength << "/" << valueLength;
         EXPECT_EQ(describe(*p.root), describe(*p.mirrored())) << keyLength << "/" << valueLength;
      }
   }
   Pair p(modularSystemFactory(Zef::Name("sys")));
   p.sync();
   p.root->portRoleIs(text(longText(49119, 'K')), text("v"));
   try {
      p.sync();
      ADD_FAILURE() << "a key of 49119 bytes was sent";
   } catch (std::exception const& e) {
      EXPECT_STREQ(e.what(), "a key longer than the protocol allows");
   }
   EXPECT_FALSE(p.mirrored()->portRoleIter());
}

// A piece frame for the system's portRole, as the owner writes one.
std::vector<char> piece(log::EntityId id, std::string const& key, std::uint32_t total, std::uint32_t offset,
                        std::string const& bytes) {
   std::vector<char> out;
   log::Writer w(out);
   w.u32(0);
   w.u8(log::tokenOpen);
   w.u8(static_cast<std::uint8_t>(log::Kind::piece));
   w.u64(id);
   w.i32(ModularSystem::Attr::portRole.id);
   w.text(log::encodeKey<Zef::String8>(text(key)));
   w.u32(total);
   w.u32(offset);
   w.text(bytes);
   w.u8(log::tokenCommit);
   std::uint32_t const length = static_cast<std::uint32_t>(out.size() - 4);
   for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * (3 - i)));
   return out;
}

std::vector<char> simpleFrame(log::Kind kind, std::function<void(log::Writer&)> const& body) {
   std::vector<char> out;
   log::Writer w(out);
   w.u32(0);
   w.u8(log::tokenOpen);
   w.u8(static_cast<std::uint8_t>(kind));
   body(w);
   w.u8(log::tokenCommit);
   std::uint32_t const length = static_cast<std::uint32_t>(out.size() - 4);
   for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * (3 - i)));
   return out;
}

// An orphan with a bad id is refused before anything is made from it: a new
// copy keeps no root.
TEST(AttrLogFaults, AnOrphanWithABadIdMakesNoRoot) {
   for (std::uint64_t const id : {std::uint64_t{4}, std::uint64_t{1}, std::uint64_t{7}}) {
      MirrorTest::Session copy(MirrorTest::Session::Side::copy);
      copy.mount();
      std::vector<char> bytes = simpleFrame(log::Kind::greeting, [](log::Writer& w) {
         w.u32(log::magic), w.u16(log::protocolVersion), w.u8(0), w.u8(0), w.u8(0);
      });
      std::vector<char> const orphan = simpleFrame(log::Kind::orphan, [&](log::Writer& w) {
         w.u64(id), w.text("Inventory::ModularSystem"), w.text("sys");
      });
      bytes.insert(bytes.end(), orphan.begin(), orphan.end());
      EXPECT_THROW(copy.received(bytes.data(), bytes.size()), log::ProtocolException) << id;
      EXPECT_FALSE(copy.root()) << id;
   }
}

// Only one value is gathered per entity: a second one drops the first, and so
// do the removal of its key and the end of its collection's transfer.
TEST(AttrLogFaults, AValueHalfGatheredIsDroppedByAnotherItsRemovalOrTheEndOfItsTransfer) {
   Pair p(modularSystemFactory(Zef::Name("sys")));
   p.sync();
   auto copy = p.mirrored();
   log::EntityId const id = p.copy.entityId(*copy);
   auto feed = [&](std::vector<char> const& bytes) { p.copy.received(bytes.data(), bytes.size()); };
   Zef::AttributeId const roles = ModularSystem::Attr::portRole.id;

   feed(piece(id, "a", 10, 0, "abcde"));
   feed(piece(id, "b", 4, 0, "wx"));
   feed(piece(id, "b", 4, 2, "yz"));
   EXPECT_EQ(copy->portRole(text("b")), "wxyz");
   EXPECT_FALSE(copy->portRole(text("a")).length());
   EXPECT_ANY_THROW(feed(piece(id, "a", 10, 5, "fghij")));  // "a" was dropped
   p.copy.close();

   Pair q(modularSystemFactory(Zef::Name("sys")));
   q.sync();
   auto c2 = q.mirrored();
   log::EntityId const id2 = q.copy.entityId(*c2);
   auto feed2 = [&](std::vector<char> const& bytes) { q.copy.received(bytes.data(), bytes.size()); };
   feed2(piece(id2, "a", 10, 0, "abcde"));
   feed2(attributeFrame(id2, [&](log::Writer& w) { w.i32(-roles), w.text("a"); }));
   EXPECT_ANY_THROW(feed2(piece(id2, "a", 10, 5, "fghij")));  // removed
   q.copy.close();

   Pair r(modularSystemFactory(Zef::Name("sys")));
   r.sync();
   auto c3 = r.mirrored();
   log::EntityId const id3 = r.copy.entityId(*c3);
   auto feed3 = [&](std::vector<char> const& bytes) { r.copy.received(bytes.data(), bytes.size()); };
   feed3(simpleFrame(log::Kind::begin, [&](log::Writer& w) { w.u64(id3), w.i32(roles); }));
   feed3(piece(id3, "a", 10, 0, "abcde"));
   feed3(simpleFrame(log::Kind::end, [&](log::Writer& w) { w.u64(id3), w.i32(roles); }));
   EXPECT_ANY_THROW(feed3(piece(id3, "a", 10, 5, "fghij")));  // the transfer ended
   EXPECT_FALSE(c3->portRoleIter());
}

// Reacts to the removal of a card by making another one.
struct Replenish : ModularSystem::NotifieeConst {
   void onCard(SlotId slot) override {
      if (!notifier()->card(slot) && slot.value() < 90) {
         Zef::Ptr<ModularSystem>(const_cast<ModularSystem*>(notifier().ptr()))->cardIs(slot.value() + 90);
      }
   }
};

// Removals made by the end of a full copy are the peer's state and are not
// sent back, but a reactor's answer to them is.
TEST(AttrLogFaults, AReactorsAnswerToASweepIsSent) {
   auto root = populatedSystem();
   Zef::Ptr<ModularSystem> copy;
   {
      Pair p(root, Access::readWrite);
      p.sync();
      copy = p.mirrored();
   }
   root->cardDel(4);
   root->cardDel(6);
   auto reactor = Zef::create<Replenish>();
   reactor->isRegisteredNotifieeIs(true);
   reactor->notifierIs(copy);
   Session owner(Session::Side::owner);
   Session again(Session::Side::copy);
   owner.publish(root, Access::readWrite);
   again.mount(copy);
   exchange(owner, again);
   EXPECT_FALSE(copy->card(4));
   EXPECT_TRUE(root->card(94));
   EXPECT_TRUE(root->card(96));
   EXPECT_EQ(describe(*root), describe(*copy));
   reactor->notifierIs(nullptr);
   owner.close();
   again.close();
   clearCycles(*root);
   clearCycles(*copy);
}

// A text longer than the stated maximum is refused at the sender.
TEST(AttrLogFaults, ATextLongerThanTheMaximumEndsTheSessionAtTheSender) {
   Pair p(modularSystemFactory(Zef::Name("sys")));
   p.root->cardIs(1);
   p.sync();
   p.root->card(1)->descriptionIs(text(std::string(log::maxText + 1, 'x')));
   try {
      p.sync();
      ADD_FAILURE() << "the text was sent";
   } catch (std::exception const& e) {
      EXPECT_STREQ(e.what(), "a text longer than the protocol allows");
   }
   EXPECT_EQ(p.mirrored()->card(1)->description(), "");
}

// One link whose peer breaks the protocol ends with its message; the tree and
// the other link go on.
TEST(AttrLogFaults, AFailedLinkLeavesTheTreeAndTheOtherLinks) {
   auto root = populatedSystem();
   int good[2];
   int bad[2];
   ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, good), 0);
   ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, bad), 0);
   log::Link ownerGood(good[0]);
   log::Link copyGood(good[1]);
   log::Link ownerBad(bad[0]);
   ownerGood.publish(root, Access::readWrite);
   ownerBad.publish(root, Access::readWrite);
   copyGood.mount();
   std::vector<char> const greeting = simpleFrame(log::Kind::greeting, [](log::Writer& w) {
      w.u32(log::magic), w.u16(log::protocolVersion), w.u8(1), w.u8(1), w.u8(log::greetingFreshCopy);
   });
   log::EntityId const rootId = log::LinkSession::of(ownerBad)->entityId(*root);
   std::vector<char> const removeAll = simpleFrame(
       log::Kind::end, [&](log::Writer& w) { w.u64(rootId), w.i32(ModularSystem::Attr::card.id); });
   std::string const before = describe(*root);
   for (int i = 0; i < 200 && !copyGood.synced(); ++i) {
      ownerGood.pump();
      copyGood.pump();
      ownerBad.pump();
   }
   ASSERT_TRUE(copyGood.synced());
   // The bad peer greets, then sends a frame with a card slot of 0.
   std::vector<char> bytes = greeting;
   std::vector<char> const badSlot = attributeFrame(
       rootId, [&](log::Writer& w) { w.i32(ModularSystem::Attr::card.id), w.u32(0), w.u64(7); });
   bytes.insert(bytes.end(), badSlot.begin(), badSlot.end());
   bytes.insert(bytes.end(), removeAll.begin(), removeAll.end());
   ASSERT_EQ(::write(bad[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
   for (int i = 0; i < 50 && ownerBad.isOpen(); ++i) ownerBad.pump();
   EXPECT_FALSE(ownerBad.isOpen());
   EXPECT_NE(ownerBad.error().find("SlotId::value < SlotId::min"), std::string::npos) << ownerBad.error();
   EXPECT_EQ(describe(*root), before);

   root->cardIs(20)->cardTypeIs(text("after the failure"));
   for (int i = 0; i < 50; ++i) {
      ownerGood.pump();
      copyGood.pump();
   }
   auto mirrored = Zef::dynamicPtrCast<ModularSystem>(copyGood.root());
   EXPECT_EQ(describe(*root), describe(*mirrored));
   ::close(bad[1]);
   clearCycles(*root);
   clearCycles(*mirrored);
}

}  // namespace

namespace {

// A writable copy refers to an entity of the owner's that it has just cut off
// from its tree (here: a fan tray of a chassis it replaced). The owner may have
// dropped that entity by the time the reference arrives, so the copy announces
// it anew under an id of its own instead of naming the owner's id.
TEST(AttrLogRaces, AReferenceToACutOffEntityOfThePeerArrives) {
   auto root = Inventory::modularSystemFactory("sys");
   root->chassisIs("old")->fanTraySlotIs(1)->fabricSlotLabelIs("F1");
   MirrorTest::Session owner(MirrorTest::Session::Side::owner), copy(MirrorTest::Session::Side::copy);
   owner.publish(root, Zef::NboAttrLog::Access::readWrite);
   copy.mount();
   MirrorTest::exchange(owner, copy);
   auto mirrored = Zef::dynamicPtrCast<Inventory::ModularSystem>(copy.root());
   Zef::Ptr<Inventory::FanTraySlotDesc> tray = mirrored->chassis()->fanTraySlot(1);
   Zef::Ptr<Inventory::CardSlotDesc> slot = mirrored->chassis()->cardSlotIs(2);  // on the old chassis
   MirrorTest::exchange(owner, copy);
   mirrored->chassisIs("new");  // the old chassis, and the tray with it, leave the tree
   slot->fanTraySlotIs(0, tray);
   mirrored->chassis()->cardSlotIs(3)->fanTraySlotIs(0, tray);
   EXPECT_NO_THROW(MirrorTest::exchange(owner, copy));
   EXPECT_EQ(MirrorTest::describe(*root), MirrorTest::describe(*mirrored));
   auto arrived = root->chassis()->cardSlot(3)->fanTraySlot(0);
   ASSERT_TRUE(arrived);
   EXPECT_EQ(Zef::dynamicPtrCast<Inventory::FanTraySlotDesc>(arrived)->fabricSlotLabel(), "F1");
}

}  // namespace
