// A full copy that is walked slowly, and changed while the walk stands at a
// bookmark, still ends equal; a remount keeps the members that stayed.

#include "Populated.h"

namespace {

using namespace MirrorTest;
using namespace Inventory;

Zef::Ptr<ModularSystem> manyCards() {
   auto s = modularSystemFactory(Zef::Name("sys"));
   auto chassis = s->chassisIs(Zef::Name("chassis"));
   for (std::uint32_t slot = 1; slot <= 60; ++slot) {
      auto card = s->cardIs(slot);
      card->cardTypeIs(text("card " + std::to_string(slot)));
      card->descriptionIs(text(longText(3000, static_cast<char>('a' + slot % 20))));
      card->slotDescIs(chassis->cardSlotIs(slot));
      card->connectorIs(1)->endpointIs(slot);
      s->portRoleIs(text("port" + std::to_string(slot)), text(std::to_string(slot)));
   }
   return s;
}

// Changes members at both sides of wherever the walks stand.
void churn(ModularSystem& s, int round) {
   std::uint32_t const a = 1 + static_cast<std::uint32_t>(round * 7) % 60;
   std::uint32_t const b = 1 + static_cast<std::uint32_t>(round * 13 + 5) % 60;
   s.cardDel(a);
   if (auto card = s.card(b)) card->cardTypeIs(text("changed in round " + std::to_string(round)));
   s.cardIs(100 + static_cast<std::uint32_t>(round))->slotDescIs(s.chassis()->cardSlotIs(b));
   s.portRoleDel(text("port" + std::to_string(b)));
   s.portRoleIs(text("late" + std::to_string(round)), text(longText(40000)));
   s.chassis()->cardSlotDel(1 + static_cast<std::uint32_t>(round * 11) % 60);
}

// Moves `chunk` bytes each way per step while the owner may write only one
// block ahead, and churns the tree every few steps.
int slowExchange(Session& owner, Session& copy, ModularSystem& root, int rounds) {
   owner.softLimitIs(Zef::NboAttrLog::bufferBlock);
   int steps = 0;
   int round = 0;
   for (; steps < 100000; ++steps) {
      if (steps % 5 == 4 && round < rounds) churn(root, round++);
      owner.flow();
      copy.flow();
      bool moved = false;
      for (auto [from, to] : {std::pair{&owner, &copy}, std::pair{&copy, &owner}}) {
         std::size_t const n = std::min<std::size_t>(997, from->pendingSize());
         if (n == 0) continue;
         std::string bytes(from->pending(), n);
         from->consumed(n);
         to->received(bytes.data(), n);
         moved = true;
      }
      if (!moved && !owner.wantsWrite() && !copy.wantsWrite() && round == rounds) break;
   }
   return steps;
}

TEST(Resync, InterruptedAtBookmarksWithMembersAddedAndRemovedEndsEqual) {
   Pair p(manyCards());
   int const steps = slowExchange(p.owner, p.copy, *p.root, 30);
   EXPECT_LT(steps, 100000);
   ASSERT_TRUE(p.copy.synced());
   EXPECT_EQ(describe(*p.root), describe(*p.mirrored()));
}

TEST(Resync, RemountInterruptedAtBookmarksKeepsWhatStayed) {
   auto root = manyCards();
   Zef::Ptr<ModularSystem> copy;
   {
      Pair p(root);
      p.sync();
      copy = p.mirrored();
   }
   std::vector<Zef::Ptr<Card>> before;
   for (std::uint32_t slot = 1; slot <= 60; ++slot) before.push_back(copy->card(slot));
   Session owner(Session::Side::owner);
   Session again(Session::Side::copy);
   owner.publish(root, Access::readOnly);
   again.mount(copy);
   slowExchange(owner, again, *root, 30);
   ASSERT_TRUE(again.synced());
   EXPECT_EQ(describe(*root), describe(*copy));
   for (std::uint32_t slot = 1; slot <= 60; ++slot) {
      Zef::Ptr<Card> now = copy->card(slot);
      // A card that the owner kept is the same entity as before; one it deleted is gone.
      if (root->card(slot)) {
         EXPECT_EQ(now.ptr(), before[slot - 1].ptr()) << slot;
      } else {
         EXPECT_FALSE(now) << slot;
      }
   }
}

}  // namespace
