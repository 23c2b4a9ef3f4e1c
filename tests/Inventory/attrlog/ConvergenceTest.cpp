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

// A writable copy mounted new and synced with its owner. The copy's output
// holds one block at most, so that a change finds it full once anything
// waits in it; the owner's, once a test says so.
struct Synced {
   Zef::Ptr<ModularSystem> root = modularSystemFactory(Zef::Name("sys"));
   Session owner{Session::Side::owner}, copy{Session::Side::copy};
   Zef::Ptr<ModularSystem> mirror;
   Synced() {
      root->chassisIs(Zef::Name("c"))->cardSlotIs(1);
      owner.publish(root, Access::readWrite);
      copy.mount();
      exchange(owner, copy);
      mirror = Zef::dynamicPtrCast<ModularSystem>(copy.root());
      copy.softLimitIs(1);
   }
};

// Both programs make a child at one key at once, and the owner's member
// reaches the copy while the copy's child has not gone out: the copy's child
// becomes the owner's, under the owner's id. What it holds is what a new
// entity holds, which the owner's first copy leaves out or carries, so none
// of it travels back: an owner's write into the child that has yet to go
// when the copy's bytes arrive is not undone by them. Here, texts the owner
// writes while its output is full.
TEST(Convergence, TheCopysChildBoundToTheOwnersIdSendsNoEmptyTextOverTheOwnersWrite) {
   Synced e;
   auto const mine = e.root->chassis()->cardSlotIs(6);
   e.mirror->chassis()->cardSlot(1)->labelIs(2);  // fills the copy's output: its slot 6 waits
   e.mirror->chassis()->cardSlotIs(6);
   e.owner.flow();
   deliverAll(e.owner, e.copy);  // the owner's slot 6, its first copy, and synced
   e.copy.flow();
   ASSERT_EQ(e.copy.entityId(*e.mirror->chassis()->cardSlot(6)), e.owner.entityId(*mine));
   e.owner.softLimitIs(1);
   e.root->chassis()->cardSlot(1)->labelIs(1);  // fills the owner's output: its writes wait
   mine->descriptionIs(text("mine"));
   mine->slotTypeIs(text("line"));
   deliverAll(e.copy, e.owner);
   exchange(e.owner, e.copy);
   for (auto const* s : {e.root.ptr(), e.mirror.ptr()}) {
      EXPECT_EQ(s->chassis()->cardSlot(6)->description(), text("mine"));
      EXPECT_EQ(s->chassis()->cardSlot(6)->slotType(), text("line"));
   }
}

// The same race for a card, whose reference to a slot that the copy has not
// heard of still waits when the owner's first copy is done.
TEST(Convergence, TheCopysChildBoundToTheOwnersIdSendsNoReferenceOverTheOwnersWaitingOne) {
   Synced e;
   e.owner.softLimitIs(1);
   e.mirror->chassis()->cardSlot(1)->labelIs(2);  // fills the copy's output: its card 12 waits
   e.mirror->cardIs(12);
   auto const card = e.root->cardIs(12);                // goes at once, and fills the owner's output
   card->slotDescIs(e.root->chassis()->cardSlotIs(8));  // the card's first copy goes before slot 8
   for (int i = 0; i < 40; ++i) {
      e.owner.flow();
      deliverAll(e.owner, e.copy);
      e.copy.flow();
      deliverAll(e.copy, e.owner);
   }
   exchange(e.owner, e.copy);
   ASSERT_EQ(e.copy.entityId(*e.mirror->card(12)), e.owner.entityId(*card));
   for (auto const* s : {e.root.ptr(), e.mirror.ptr()}) {
      ASSERT_TRUE(s->card(12)->slotDesc());
      EXPECT_EQ(s->card(12)->slotDesc().ptr(), s->chassis()->cardSlot(8).ptr());
   }
}

}  // namespace
