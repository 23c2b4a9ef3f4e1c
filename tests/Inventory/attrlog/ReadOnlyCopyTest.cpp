// A copy of a read-only tree sends nothing but its greeting: what it cannot
// apply (a member its own program removed, a reference to an entity that is
// gone here) it passes over, and the owner never hears of it.

#include "Populated.h"

#include <string>

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

Zef::Ptr<ModularSystem> cardsAndSlots() {
   auto root = modularSystemFactory(Zef::Name("sys"));
   auto chassis = root->chassisIs(Zef::Name("c"));
   for (SlotId slot : {1, 2, 3}) chassis->cardSlotIs(slot);
   root->cardIs(1)->cardTypeIs(text("first"));
   return root;
}

// Everything the copy writes after its greeting, taken from its output.
std::size_t sentAfterSync(Pair<ModularSystem>& p) {
   std::size_t sent = 0;
   for (int step = 0; step < 100000; ++step) {
      p.owner.flow();
      p.copy.flow();
      sent += p.copy.pendingSize();
      std::string const up(p.copy.pending(), p.copy.pendingSize());
      p.copy.consumed(up.size());
      p.owner.received(up.data(), up.size());
      std::string const down(p.owner.pending(), p.owner.pendingSize());
      p.owner.consumed(down.size());
      p.copy.received(down.data(), down.size());
      if (up.empty() && down.empty() && !p.owner.wantsWrite() && !p.copy.wantsWrite()) break;
   }
   return sent;
}

// The copy's program removes card 1 from its own tree; the owner, while the
// copy reads nothing, changes more cards than it keeps keys for and sends
// its cards whole, card 1 among them under the id the copy had bound.
TEST(ReadOnlyCopy, PassesOverAMemberItsProgramRemoved) {
   Pair<ModularSystem> p(cardsAndSlots(), Access::readOnly);
   p.sync();
   ASSERT_TRUE(p.copy.synced());
   p.mirrored()->cardDel(1);
   p.owner.softLimitIs(1);  // the owner's changes wait: more keys than it keeps, then the cards whole
   for (std::uint32_t slot = 9; slot <= 300; ++slot) p.root->cardIs(SlotId(slot));
   for (std::uint32_t slot = 9; slot <= 300; ++slot) p.root->cardDel(SlotId(slot));
   EXPECT_EQ(sentAfterSync(p), 0U);
   EXPECT_EQ(p.owner.error(), "");
   EXPECT_EQ(p.copy.error(), "");
   EXPECT_EQ(p.mirrored()->card(1), nullptr);  // its program's change stands
}

// References to an entity that died here: a writable copy would send its own
// value back; a read-only one applies nothing and sends nothing.
TEST(ReadOnlyCopy, PassesOverReferencesToWhatIsGone) {
   Pair<ModularSystem> p(cardsAndSlots(), Access::readOnly);
   p.sync();
   log::EntityId const card = p.owner.entityId(*p.root->card(1));
   log::EntityId const slot = p.owner.entityId(*p.root->chassis()->cardSlot(3));
   p.root->chassis()->cardSlotDel(3);
   p.sync();
   ASSERT_EQ(p.copy.entityId(*p.mirrored()->chassis()), p.owner.entityId(*p.root->chassis()));
   std::vector<char> const bytes =
       attributeFrame(card, [&](log::Writer& w) { w.i32(Card::Attr::slotDesc.id), w.u64(slot); });
   for (int i = 0; i < 2000; ++i) p.copy.received(bytes.data(), bytes.size());
   EXPECT_EQ(p.copy.error(), "");
   EXPECT_EQ(sentAfterSync(p), 0U);
   EXPECT_EQ(p.owner.error(), "");
   EXPECT_EQ(p.mirrored()->card(1)->slotDesc(), nullptr);
}

}  // namespace
