// A writable copy that changes what is still arriving: its reactors answer
// received changes with their own, or its program writes before synced().
// Both ends must end with the same tree, by the rule that docs/protocol.md
// states: a value the first copy carries wins; a change to what it leaves out
// travels to the owner.

#include "Populated.h"

#include <functional>

namespace {

using namespace MirrorTest;
using namespace Inventory;

// Greets the owner, which then leaves out of its first copy what a new
// entity has anyway, and moves its bytes one at a time until the copy has its root.
void untilRoot(Session& owner, Session& copy) {
   owner.received(copy.pending(), copy.pendingSize());
   copy.consumed(copy.pendingSize());
   for (int i = 0; i < 100000 && !copy.root(); ++i) {
      owner.flow();
      if (owner.pendingSize() == 0) break;
      copy.received(owner.pending(), 1);
      owner.consumed(1);
   }
   ASSERT_TRUE(copy.root());
}

// Answers each card that arrives, and each cardplane.
struct Answering final : ModularSystem::Notifiee {
   std::function<void(Card&)> answer;
   void onCard(SlotId slot) override {
      if (auto card = notifier()->card(slot)) answer(*card);
   }
};
struct PlaneAnswering final : Chassis::Notifiee {
   void onCardplane() override {
      if (auto plane = notifier()->cardplane()) plane->powerSmbusIs(Zef::Name("answer"))->speedIs(7);
   }
};

Zef::Ptr<ModularSystem> ownerTree() {
   auto root = modularSystemFactory(Zef::Name("sys"));
   root->chassisIs(Zef::Name("c"))->cardplaneIs(Zef::Name("p"));
   root->cardIs(1)->cardTypeIs(text("line"));
   root->cardIs(2)->managingCellIdIs(9);
   return root;
}

TEST(Convergence, ACopysAnswersToArrivingChildrenReachTheOwner) {
   auto root = ownerTree();
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, Access::readWrite);
   copy.mount();
   untilRoot(owner, copy);
   auto mirrored = Zef::dynamicPtrCast<ModularSystem>(copy.root());
   auto cards = Zef::create<Answering>();
   cards->answer = [](Card& card) {
      card.modelNameIs(text("answer"));  // a text the first copy leaves out
      card.managingCellIdIs(4242);       // a scalar the first copy carries
      card.connectorIs(7);               // a member of a collection it leaves out
   };
   cards->isRegisteredNotifieeIs(true);
   cards->notifierIs(mirrored);
   auto planes = Zef::create<PlaneAnswering>();
   planes->isRegisteredNotifieeIs(true);
   cards->answer = [&, first = cards->answer](Card& card) {
      first(card);
      if (!planes->notifier() && mirrored->chassis()) planes->notifierIs(mirrored->chassis());
   };
   exchange(owner, copy);
   ASSERT_TRUE(copy.synced());
   EXPECT_EQ(describe(*root), describe(*mirrored));
   EXPECT_EQ(root->card(1)->modelName(), "answer");
   EXPECT_TRUE(root->card(1)->connector(7));
   // The reactor's write stands over the state that the first copy carries,
   // and over the owner's earlier value: the owner applies it after its own.
   EXPECT_EQ(root->card(1)->managingCellId(), 4242u);
   EXPECT_EQ(root->card(2)->managingCellId(), 4242u);

   // A card added later is answered the same way.
   root->cardIs(5)->managingCellIdIs(3);
   exchange(owner, copy);
   EXPECT_EQ(describe(*root), describe(*mirrored));
   EXPECT_EQ(root->card(5)->modelName(), "answer");
   EXPECT_EQ(root->card(5)->managingCellId(), 4242u);
   cards->notifierIs(nullptr);
   planes->notifierIs(nullptr);
}

// A copy's program writes between its root's arrival and synced(): the write
// travels, its card kept by the owner's first copy of the collection.
TEST(Convergence, AWriteBeforeSyncedTravels) {
   struct Case {
      char const* name;
      std::function<void(ModularSystem&)> owner;
      bool kept;  // the copy's card 3 stands at both ends after
   };
   std::vector<Case> const cases = {
       {"the owner has the card", [](ModularSystem& s) { s.cardIs(3)->cardTypeIs(text("line")); }, true},
       {"the owner has other cards", [](ModularSystem& s) { s.cardIs(4); }, true},
       {"the owner has no card", [](ModularSystem&) {}, true},
   };
   for (Case const& c : cases) {
      auto root = modularSystemFactory(Zef::Name("sys"));
      c.owner(*root);
      Session owner(Session::Side::owner), copy(Session::Side::copy);
      owner.publish(root, Access::readWrite);
      copy.mount();
      untilRoot(owner, copy);
      auto mirrored = Zef::dynamicPtrCast<ModularSystem>(copy.root());
      Zef::Ptr<Card> card = mirrored->cardIs(3);
      card->modelNameIs(text("mine"));
      card->connectorIs(2);
      card = nullptr;
      exchange(owner, copy);
      ASSERT_TRUE(copy.synced()) << c.name;
      EXPECT_EQ(describe(*root), describe(*mirrored)) << c.name;
      ASSERT_EQ(bool(root->card(3)), c.kept) << c.name;
      if (c.kept) {
         EXPECT_EQ(root->card(3)->modelName(), "mine") << c.name;
         EXPECT_TRUE(root->card(3)->connector(2)) << c.name;
      }
   }
}

}  // namespace

namespace {

// Before the copy greets, the owner takes it to be new and leaves empties out
// of its first copy; a copy that remounts an earlier copy gets them after all.
TEST(Convergence, ARemountGetsWhatTheOwnerLeftOutBeforeItsGreeting) {
   auto root = modularSystemFactory(Zef::Name("sys"));
   root->cardIs(1)->cardTypeIs(text("line"));
   root->cardIs(1)->connectorIs(3);
   Zef::Ptr<Zef::Entity> old;
   {
      Pair p(root);
      p.sync();
      old = p.copy.root();
   }
   root->cardIs(1)->cardTypeIs(text(""));
   root->cardIs(1)->connectorDel(3);
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, Access::readOnly);
   owner.flow();  // the whole first copy, before the copy's greeting arrives
   copy.mount(old);
   exchange(owner, copy);
   ASSERT_TRUE(copy.synced());
   EXPECT_EQ(describe(*root), describe(*Zef::dynamicPtrCast<ModularSystem>(copy.root())));
}

}  // namespace

namespace {

void deliverAll(Session& from, Session& to) {
   std::string const bytes(from.pending(), from.pendingSize());
   from.consumed(bytes.size());
   to.received(bytes.data(), bytes.size());
}

// Both programs make slot 6 at once, and the owner's member reaches the copy
// while the copy's slot 6 has not gone out: the copy's slot 6 becomes the
// owner's, under the owner's id. Its empty texts, which the owner's first copy
// left out, hold nothing the owner lacks, so nothing of them travels: an
// owner's write into slot 6 that has yet to go when the copy's bytes arrive
// is not undone by them.
TEST(Convergence, TheCopysChildBoundToTheOwnersIdSendsNoEmptyTextOverTheOwnersWrite) {
   auto root = modularSystemFactory(Zef::Name("sys"));
   root->chassisIs(Zef::Name("c"))->cardSlotIs(1);
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, Access::readWrite);
   copy.mount();
   exchange(owner, copy);
   auto const mirror = Zef::dynamicPtrCast<ModularSystem>(copy.root());
   auto const mine = root->chassis()->cardSlotIs(6);
   // The copy's output is full, so its slot 6 waits to go.
   copy.softLimitIs(1);
   mirror->chassis()->cardSlot(1)->labelIs(2);
   mirror->chassis()->cardSlotIs(6);
   owner.flow();
   deliverAll(owner, copy);  // the owner's slot 6, its first copy, and synced
   copy.flow();
   ASSERT_EQ(copy.entityId(*mirror->chassis()->cardSlot(6)), owner.entityId(*mine));
   // The owner's output is full: its writes wait to go.
   owner.softLimitIs(1);
   root->chassis()->cardSlot(1)->labelIs(1);
   mine->descriptionIs(text("mine"));
   mine->slotTypeIs(text("line"));
   deliverAll(copy, owner);
   exchange(owner, copy);
   for (auto const* s : {root.ptr(), mirror.ptr()}) {
      EXPECT_EQ(s->chassis()->cardSlot(6)->description(), text("mine"));
      EXPECT_EQ(s->chassis()->cardSlot(6)->slotType(), text("line"));
   }
}

}  // namespace
