// An entity that goes out again under a new id, with everything below it,
// stays one entity at the receiver: references that the receiver applied to
// it before, and references written while the levels below still carry their
// old ids, name the entity that now stands in the tree.

#include "Populated.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace MirrorTest;
using namespace Inventory;

// An owner and a writable copy joined by bytes that the test moves, so that
// what the owner owes can wait while what it wrote travels.
struct Ends {
   Zef::Ptr<ModularSystem> root = modularSystemFactory(Zef::Name("sys"));
   Session owner{Session::Side::owner};
   Session copy{Session::Side::copy};
   Ends() {
      root->chassisIs(Zef::Name("c"))->componentIs(Zef::Name("dir"), nullptr);
      root->cardIs(3)->componentIs(Zef::Name("comp0"), nullptr);
      owner.publish(root, Access::readWrite);
      copy.mount();
      pump();
   }
   Zef::Ptr<ModularSystem> mirrored() const { return Zef::dynamicPtrCast<ModularSystem>(copy.root()); }
   void pump() { EXPECT_LT(exchange(owner, copy), 1000); }
   // What `from` has written so far reaches `to`, and nothing more; answers it.
   static std::string deliver(Session& from, Session& to) {
      std::string const bytes(from.pending(), from.pendingSize());
      from.consumed(bytes.size());
      to.received(bytes.data(), bytes.size());
      return bytes;
   }
   // Pumps both ends until quiet; answers what the copy sent.
   std::string copySends() {
      std::string sent;
      for (int round = 0; round < 1000; ++round) {
         owner.flow();
         copy.flow();
         if (owner.pendingSize() == 0 && copy.pendingSize() == 0) break;
         deliver(owner, copy);
         sent += deliver(copy, owner);
      }
      return sent;
   }
};

Zef::Dir& dir(ModularSystem const& s) { return *s.chassis()->component(); }
Zef::Ptr<Zef::Entity> named(ModularSystem const& s, char const* k) { return dir(s).entityPtr(Zef::Name(k)); }

// The copy makes sub1/sub0 below card 3's component and names sub0; the
// owner deletes card 3, whose death goes at once while the removal waits
// behind a full output, and makes it again; the copy, having heard the death,
// names card 3 and its component. The owner's new card 3 stands in both
// trees, as its program made it; the copy's names go to the card it named,
// which goes out as the copy's own orphan with comp0, sub1 and sub0: every
// pointer names that one card, outside both trees, and a write into what the
// owner's pointer names reaches the copy's sub0.
TEST(AnnouncedAnew, ReferencesToAnEntityThePeerDeletedNameItOutsideBothTrees) {
   Ends s;
   auto mirror = s.mirrored();
   ASSERT_TRUE(s.copy.synced());
   auto sub0 = mirror->card(3)->component()->subdirIs(Zef::Name("sub1"))->subdirIs(Zef::Name("sub0"));
   dir(*mirror).entityPtrIs(Zef::Name("k"), sub0);
   s.pump();
   ASSERT_EQ(pathOf(named(*s.root, "k").ptr()), pathOf(sub0.ptr()));

   s.owner.softLimitIs(1);
   s.root->generationIdMarkerIs(Fru::GenerationId(9));  // fills the output
   s.root->cardDel(3);
   Zef::Ptr<Card> const made = s.root->cardIs(3);
   Ends::deliver(s.owner, s.copy);
   ASSERT_EQ(mirror->generationIdMarker().value(), 9u);
   Zef::Ptr<Card> const old = mirror->card(3);
   ASSERT_TRUE(old->component());
   dir(*mirror).entityPtrIs(Zef::Name("card"), old);
   dir(*mirror).entityPtrIs(Zef::Name("comp"), old->component());
   s.copy.flow();
   Ends::deliver(s.copy, s.owner);
   s.pump();

   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   EXPECT_EQ(describe(*s.root), describe(*mirror));
   EXPECT_EQ(s.root->card(3), made);
   EXPECT_FALSE(made->component());
   EXPECT_EQ(named(*mirror, "card"), old);
   EXPECT_EQ(named(*mirror, "k"), sub0);
   auto const there = Zef::dynamicPtrCast<Card>(named(*s.root, "card"));
   ASSERT_TRUE(there);
   EXPECT_NE(there, made);
   ASSERT_TRUE(there->component());
   EXPECT_EQ(named(*s.root, "comp"), there->component());
   EXPECT_EQ(pathOf(named(*s.root, "k").ptr()),
             "Inventory::Card:3/Zef::Dir:comp0/Zef::Dir:sub1/Zef::Dir:sub0");
   Zef::dynamicPtrCast<Zef::Dir>(named(*s.root, "k"))->entryIs(Zef::Name("later"), text("owner"));
   s.pump();
   EXPECT_EQ(sub0->entry(Zef::Name("later")), text("owner"));
}

// The owner deletes the chassis; its death arrives while its removal still
// waits behind a full output. The copy's program makes slot 7 in it and
// names the slot from card 3. The slot's way down from the root passes
// through the dead chassis, which goes out as the copy's own orphan with the
// slot: the root's chassis is not sent, as the copy never wrote it, and the
// owner's removal stands at both ends.
TEST(AnnouncedAnew, AReferenceBelowALevelThePeerDeletedLeavesTheOwnersRemoval) {
   Ends s;
   auto mirror = s.mirrored();
   s.owner.softLimitIs(1);
   s.root->generationIdMarkerIs(Fru::GenerationId(9));  // fills the output
   s.root->chassisDel();
   Ends::deliver(s.owner, s.copy);
   ASSERT_TRUE(mirror->chassis());
   Zef::Ptr<CardSlotDesc> const slot = mirror->chassis()->cardSlotIs(7);
   mirror->card(3)->slotDescIs(slot);
   s.pump();

   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   EXPECT_FALSE(s.root->chassis());
   EXPECT_FALSE(mirror->chassis());
   EXPECT_EQ(mirror->card(3)->slotDesc(), slot);
   ASSERT_TRUE(s.root->card(3)->slotDesc());
   EXPECT_EQ(pathOf(s.root->card(3)->slotDesc().ptr()), pathOf(slot.ptr()));
   EXPECT_EQ(describe(*s.root), describe(*mirror));
}

// The same race, the copy's program having made slot 7 in the chassis and
// named it from card 3 before the owner's death notice arrived, or made it
// before and named it after: the slot's member waits behind the copy's full
// output, or has gone (the owner wrote the death before it read it), or the
// reference already waits for it. The owner skips what the copy sends for
// the dead chassis, so the slot is not made there. Once the death has
// arrived the reference goes, without waiting for the owner's removal, and
// the chassis goes out ahead of it as the copy's own orphan with the slot;
// the owner does not answer it with its own value as if it named something
// the owner let go.
TEST(AnnouncedAnew, AChildMadeInALevelThePeerDeletedGoesOutWithIt) {
   enum class Slot { waits, gone, named };
   for (Slot const slotIs : {Slot::waits, Slot::gone, Slot::named}) {
      SCOPED_TRACE(slotIs == Slot::waits  ? "the slot's member waits behind a full output"
                   : slotIs == Slot::gone ? "the slot's member has gone"
                                          : "the reference waits for the slot's member");
      Ends s;
      auto mirror = s.mirrored();
      s.owner.softLimitIs(1);
      s.root->generationIdMarkerIs(Fru::GenerationId(9));  // fills the output
      s.root->chassisDel();
      if (slotIs != Slot::gone) {
         s.copy.softLimitIs(1);
         mirror->generationIdMarkerIs(Fru::GenerationId(7));  // fills the output
      }
      if (slotIs == Slot::named) mirror->card(3)->cardTypeIs(Zef::String8("t"));  // runs ahead of the chassis
      Zef::Ptr<CardSlotDesc> const slot = mirror->chassis()->cardSlotIs(7);
      if (slotIs != Slot::gone) mirror->card(3)->slotDescIs(slot);
      if (slotIs != Slot::waits) Ends::deliver(s.copy, s.owner);
      if (slotIs == Slot::named) s.copy.flow();  // card 3's reference waits; the output is full again
      Ends::deliver(s.owner, s.copy);
      ASSERT_TRUE(mirror->chassis());
      if (slotIs == Slot::gone) mirror->card(3)->slotDescIs(slot);
      s.copy.softLimitIs(64 * 1024);
      s.copy.flow();
      Ends::deliver(s.copy, s.owner);
      ASSERT_TRUE(s.root->card(3)->slotDesc());
      EXPECT_EQ(pathOf(s.root->card(3)->slotDesc().ptr()), "Inventory::Chassis:c/Inventory::CardSlotDesc:7");
      s.owner.softLimitIs(64 * 1024);
      s.pump();

      EXPECT_EQ(s.owner.error(), "");
      EXPECT_EQ(s.copy.error(), "");
      EXPECT_FALSE(s.root->chassis());
      EXPECT_FALSE(mirror->chassis());
      EXPECT_EQ(mirror->card(3)->slotDesc(), slot);
      ASSERT_TRUE(s.root->card(3)->slotDesc());
      EXPECT_EQ(pathOf(s.root->card(3)->slotDesc().ptr()), pathOf(slot.ptr()));
      EXPECT_EQ(describe(*s.root), describe(*mirror));
   }
}

// The same through a collection that the copy owes whole past its bound:
// the owner deletes card 3 and makes it again, writing into the new one,
// and the old card's death arrives ahead of the new member. The copy's
// program, behind a full output, writes into the chassis's directory, makes
// and deletes more cards than the root keeps keys for, then names from that
// directory one it makes below the old card. Its transfer carries card 3
// only as the copy holds it, so the reference does not make the root send
// card 3 as the copy's write: the old card goes out as the copy's own
// orphan, and the owner's new card stands at both ends with what its
// program wrote.
TEST(AnnouncedAnew, AReferenceBelowALevelThePeerDeletedIsNoWriteOfACollectionOwedWhole) {
   Ends s;
   auto mirror = s.mirrored();
   s.owner.softLimitIs(1);
   s.root->generationIdMarkerIs(Fru::GenerationId(9));  // fills the output
   s.root->cardDel(3);
   s.root->cardIs(3)->cardTypeIs(text("owner"));
   Ends::deliver(s.owner, s.copy);
   Zef::Ptr<Card> const old = mirror->card(3);
   ASSERT_TRUE(old && old->component());
   s.copy.softLimitIs(1);
   mirror->generationIdMarkerIs(Fru::GenerationId(7));      // fills the output
   dir(*mirror).entryIs(Zef::Name("first"), text("copy"));  // the directory runs ahead of the root
   for (std::uint32_t slot = 100; slot < 300; ++slot) mirror->cardIs(SlotId(slot));
   for (std::uint32_t slot = 100; slot < 300; ++slot) mirror->cardDel(SlotId(slot));
   auto const sub = old->component()->subdirIs(Zef::Name("sub"));
   dir(*mirror).entityPtrIs(Zef::Name("sub"), sub);
   // Everything the copy writes reaches the owner before the owner's new
   // card 3 reaches the copy.
   for (int i = 0; i < 1000 && s.copy.wantsWrite(); ++i) {
      s.copy.flow();
      Ends::deliver(s.copy, s.owner);
   }
   s.pump();

   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   ASSERT_TRUE(s.root->card(3));
   EXPECT_EQ(s.root->card(3)->cardType(), text("owner"));
   ASSERT_TRUE(mirror->card(3));
   EXPECT_EQ(mirror->card(3)->cardType(), text("owner"));
   EXPECT_EQ(pathOf(named(*s.root, "sub").ptr()), "Inventory::Card:3/Zef::Dir:comp0/Zef::Dir:sub");
   EXPECT_EQ(describe(*s.root), describe(*mirror));
}

// The copy's program names a slot from card 3, and the owner applies it;
// the owner deletes card 3, whose death arrives ahead of its removal; the
// copy's program, which still finds card 3 in its tree, names it. The card
// goes out as the copy's own with what the copy's program wrote into it: the
// death drops none of it.
TEST(AnnouncedAnew, ACopyThePeersDeathLeavesKeepsWhatItsProgramWrote) {
   Ends s;
   auto mirror = s.mirrored();
   Zef::Ptr<CardSlotDesc> const slot = mirror->chassis()->cardSlotIs(2);
   mirror->card(3)->slotDescIs(slot);
   s.pump();
   ASSERT_EQ(pathOf(s.root->card(3)->slotDesc().ptr()), pathOf(slot.ptr()));

   s.owner.softLimitIs(1);
   s.root->generationIdMarkerIs(Fru::GenerationId(9));
   s.root->cardDel(3);
   Ends::deliver(s.owner, s.copy);
   Zef::Ptr<Card> const old = mirror->card(3);
   ASSERT_TRUE(old);
   dir(*mirror).entityPtrIs(Zef::Name("card"), old);
   s.pump();

   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   EXPECT_FALSE(s.root->card(3));
   EXPECT_EQ(old->slotDesc(), slot);
   auto const there = Zef::dynamicPtrCast<Card>(named(*s.root, "card"));
   ASSERT_TRUE(there);
   ASSERT_TRUE(there->slotDesc());
   EXPECT_EQ(there->slotDesc(), s.root->chassis()->cardSlot(2));
   EXPECT_EQ(describe(*s.root), describe(*mirror));
}

// The owner's tree names sub0, below card 3's comp0/sub1; the owner deletes
// card 3, and card, comp0 and sub1 die there while sub0 lives on through the
// name, with no parent. The copy's program holds its card 3, so its copies
// live on too: the death notices take the owner's entities out of them, one
// level at a time, and sub0 stands without a parent at both ends.
TEST(AnnouncedAnew, AChildThatOutlivesThePeersParentLeavesTheCopyThisEndKeeps) {
   Ends s;
   auto sub0 = s.root->card(3)->component()->subdirIs(Zef::Name("sub1"))->subdirIs(Zef::Name("sub0"));
   dir(*s.root).entityPtrIs(Zef::Name("k"), sub0);
   s.pump();
   auto mirror = s.mirrored();
   Zef::Ptr<Card> const old = mirror->card(3);
   ASSERT_TRUE(old);
   Zef::Ptr<Zef::Entity> const there = named(*mirror, "k");
   ASSERT_EQ(pathOf(there.ptr()), pathOf(sub0.ptr()));

   s.root->cardDel(3);
   s.pump();

   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   EXPECT_FALSE(sub0->parent());
   EXPECT_EQ(named(*mirror, "k"), there);
   EXPECT_FALSE(there->parent());
   EXPECT_FALSE(old->component());
   EXPECT_EQ(describe(*s.root), describe(*mirror));
   sub0->entryIs(Zef::Name("later"), text("owner"));
   s.pump();
   EXPECT_EQ(Zef::dynamicPtrCast<Zef::Dir>(there)->entry(Zef::Name("later")), text("owner"));
}

// The copy's program makes card 6's component and writes into it while its
// output is full; the owner's component of the same name reaches the copy
// first, and the copy's is bound to the owner's id. The owner deletes card 6,
// whose death arrives ahead of its removal; the copy's program names the
// component, which goes out as the copy's own with what its program wrote
// before it was bound: the death drops none of it.
TEST(AnnouncedAnew, AnEntityThisEndMadeKeepsWhatItsProgramWroteAtThePeersDeath) {
   Ends s;
   auto mirror = s.mirrored();
   s.root->cardIs(6);
   s.pump();
   s.copy.softLimitIs(0);
   mirror->card(6)->generationIdMarkerIs(Fru::GenerationId(1));  // fills the output
   Zef::Ptr<Zef::Dir> const comp = mirror->card(6)->componentIs(Zef::Name("comp0"), nullptr);
   comp->entityRefIs(Zef::Name("k"), Zef::EntityRef(mirror->card(3)));
   s.root->card(6)->componentIs(Zef::Name("comp0"), nullptr);
   s.owner.flow();
   Ends::deliver(s.owner, s.copy);
   ASSERT_EQ(mirror->card(6)->component(), comp);
   ASSERT_NE(s.copy.entityId(*comp), 0u);

   s.owner.softLimitIs(1);
   s.root->generationIdMarkerIs(Fru::GenerationId(9));  // fills the output
   s.root->cardDel(6);
   Ends::deliver(s.owner, s.copy);
   ASSERT_TRUE(mirror->card(6));
   dir(*mirror).entityPtrIs(Zef::Name("comp"), comp);
   s.copy.softLimitIs(64 * 1024);
   s.owner.softLimitIs(64 * 1024);
   s.pump();

   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   EXPECT_EQ(comp->entityRef(Zef::Name("k")), Zef::EntityRef(mirror->card(3)));
   auto const there = Zef::dynamicPtrCast<Zef::Dir>(named(*s.root, "comp"));
   ASSERT_TRUE(there);
   EXPECT_EQ(there->entityRef(Zef::Name("k")), Zef::EntityRef(s.root->card(3)));
   EXPECT_EQ(describe(*s.root), describe(*mirror));
}

// The id that the copy's message for a directory's `entityPtr` member `key` names.
std::optional<Zef::NboAttrLog::EntityId> pointerSent(std::string const& bytes, std::string const& key) {
   std::vector<char> pattern;
   Zef::NboAttrLog::Writer w(pattern);
   w.i32(266);  // entityPtr
   w.text(key);
   std::size_t const at = bytes.find(std::string(pattern.begin(), pattern.end()));
   if (at == std::string::npos) return std::nullopt;
   Zef::NboAttrLog::Reader r(bytes.data() + at + pattern.size(), 8);
   return r.u64();
}

// The same race: a reference that the copy writes to sub0 while the levels
// above it still carry the ids the owner knew them under (card 3 and its
// component went out again under new ids, or are about to) waits until sub0
// has gone out anew, and names it by its new id.
TEST(AnnouncedAnew, AReferenceWaitsUntilTheChainAboveItsTargetIsAnnouncedAnew) {
   Ends s;
   auto mirror = s.mirrored();
   auto sub0 = mirror->card(3)->component()->subdirIs(Zef::Name("sub1"))->subdirIs(Zef::Name("sub0"));
   s.pump();
   Zef::NboAttrLog::EntityId const old = s.copy.entityId(*sub0);
   ASSERT_NE(old, 0u);

   s.owner.softLimitIs(1);
   s.root->generationIdMarkerIs(Fru::GenerationId(9));
   s.root->cardDel(3);
   s.root->cardIs(3);
   Ends::deliver(s.owner, s.copy);
   dir(*mirror).entityPtrIs(Zef::Name("card"), mirror->card(3));
   dir(*mirror).entityPtrIs(Zef::Name("sub"), sub0);
   std::string const sent = s.copySends();

   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   EXPECT_EQ(describe(*s.root), describe(*mirror));
   EXPECT_EQ(pathOf(named(*s.root, "sub").ptr()), pathOf(sub0.ptr()));
   Zef::NboAttrLog::EntityId const now = s.copy.entityId(*sub0);
   EXPECT_NE(now, old);
   EXPECT_EQ(pointerSent(sent, "sub"), std::optional(now));
}

// An end whose copy of the peer's entity has left its tree names it, when its
// program names it, by the peer's id: the peer, whose program holds the
// entity, applies the reference to it. Each end's reference names the object
// its own program holds, and a later write into it reaches the other end.
// Either end may be the one whose copy left its tree.
TEST(AnnouncedAnew, AnEntityOutOfTheTreeKeepsItsIdWhileThePeerHoldsIt) {
   for (bool const copyLetsGo : {true, false}) {
      SCOPED_TRACE(copyLetsGo ? "the copy lets its copy go" : "the owner lets its copy go");
      Ends s;
      auto mirror = s.mirrored();
      // The slot is made by the end whose copy goes.
      ModularSystem& maker = copyLetsGo ? *s.root : *mirror;
      ModularSystem& other = copyLetsGo ? *mirror : *s.root;
      maker.cardIs(1);
      Zef::Ptr<CardSlotDesc> const original = maker.chassis()->cardSlotIs(3);
      s.pump();
      // The other end's program takes the slot out of its tree and holds it;
      // the removal takes it out of the maker's tree too, whose program holds it.
      Zef::Ptr<CardSlotDesc> const copy = other.chassis()->cardSlotDel(3);
      ASSERT_TRUE(copy);
      s.pump();
      ASSERT_FALSE(maker.chassis()->cardSlot(3));
      Zef::NboAttrLog::EntityId const old = (copyLetsGo ? s.copy : s.owner).entityId(*copy);
      ASSERT_NE(old, 0u);

      other.card(1)->slotDescIs(copy);
      s.pump();
      EXPECT_EQ(s.owner.error(), "");
      EXPECT_EQ(s.copy.error(), "");
      EXPECT_EQ(other.card(1)->slotDesc(), copy);
      EXPECT_EQ(maker.card(1)->slotDesc(), original);
      EXPECT_EQ((copyLetsGo ? s.copy : s.owner).entityId(*copy), old);
      EXPECT_EQ(s.owner.entityId(copyLetsGo ? *original : *copy),
                s.copy.entityId(copyLetsGo ? *copy : *original));
      EXPECT_EQ(describe(*s.root), describe(*mirror));
      populateSlot(*original, "later");
      s.pump();
      EXPECT_EQ(copy->description(), text("slot later"));
   }
}

// The copy's program writes into its slot while the owner, whose copy of the
// slot has left its tree, names it. The owner names it by the copy's id and
// goes on mirroring it: what the copy wrote, sent or still owed, reaches the
// owner, and nothing the copy only read comes back as a write. When the
// copy's program lets its slot go before the reference arrives, the slot dies
// there, and the owner sends its copy again as its own orphan with what it
// holds, which is then all that is left of it.
TEST(AnnouncedAnew, WritesIntoAnEntityThePeerNamesOutOfItsTreeAreKept) {
   enum class Copy { sends, owes, sendsAndLetsGo };
   for (Copy const how : {Copy::sends, Copy::owes, Copy::sendsAndLetsGo}) {
      SCOPED_TRACE(static_cast<int>(how));
      Ends s;
      auto mirror = s.mirrored();
      mirror->cardIs(1);
      Zef::Ptr<CardSlotDesc> original = mirror->chassis()->cardSlotIs(3);
      original->descriptionIs(text("made"));
      s.pump();
      Zef::Ptr<CardSlotDesc> const copy = s.root->chassis()->cardSlotDel(3);
      ASSERT_TRUE(copy);
      s.pump();
      ASSERT_FALSE(mirror->chassis()->cardSlot(3));

      s.root->card(1)->slotDescIs(copy);
      s.owner.flow();  // the slot goes out anew, with its first copy
      if (how == Copy::owes) {
         s.copy.softLimitIs(1);
         mirror->generationIdMarkerIs(Fru::GenerationId(9));  // fills the copy's output
      }
      original->descriptionIs(text("late"));
      original->slotTypeIs(text("late"));  // empty at the owner
      original->fanTraySlotIs(0, mirror->chassis()->fanTraySlotIs(4));
      if (how == Copy::sendsAndLetsGo) original = nullptr;
      s.copy.flow();
      Ends::deliver(s.copy, s.owner);
      Ends::deliver(s.owner, s.copy);
      s.copy.softLimitIs(64 * 1024);
      s.pump();

      EXPECT_EQ(s.owner.error(), "");
      EXPECT_EQ(s.copy.error(), "");
      EXPECT_EQ(describe(*s.root), describe(*mirror));
      EXPECT_EQ(s.root->card(1)->slotDesc(), copy);
      auto const there = mirror->card(1)->slotDesc();
      ASSERT_TRUE(there);
      if (original) {
         EXPECT_EQ(there, original);
      }
      EXPECT_EQ(s.owner.entityId(*copy), s.copy.entityId(*there));
      EXPECT_EQ(copy->description(), there->description());
      EXPECT_EQ(copy->slotType(), there->slotType());
      EXPECT_EQ(pathOf(copy->fanTraySlot(0).ptr()), pathOf(there->fanTraySlot(0).ptr()));
      if (original) {
         EXPECT_EQ(there->description(), text("late"));
         EXPECT_EQ(there->slotType(), text("late"));
      }
   }
}

// The same below a directory announced anew: its subdirectory goes out anew
// as its member, and the owner's first copy of it wins over what the copy
// wrote into it under the old id.
TEST(AnnouncedAnew, WritesRacingAMemberAnnouncedAnewEndTheSameAtBothEnds) {
   Ends s;
   auto mirror = s.mirrored();
   Zef::Ptr<Zef::Dir> const p = dir(*mirror).subdirIs(Zef::Name("p"));
   Zef::Ptr<Zef::Dir> const x = p->subdirIs(Zef::Name("x"));  // its entries empty at both ends
   s.pump();
   Zef::Ptr<Zef::Dir> const held = dir(*s.root).subdirDel(Zef::Name("p"));
   ASSERT_TRUE(held);
   dir(*s.root).entityPtrIs(Zef::Name("k"), held);
   s.owner.flow();
   x->entryIs(Zef::Name("e"), text("late"));
   s.copy.flow();
   Ends::deliver(s.copy, s.owner);
   Ends::deliver(s.owner, s.copy);
   s.pump();
   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   auto const there = held->subdir(Zef::Name("x"));
   ASSERT_TRUE(there);
   EXPECT_EQ(s.owner.entityId(*there), s.copy.entityId(*x));
   EXPECT_EQ(describe(*there), describe(*x));
}

// The owner deletes card 3, whose death goes at once while the removal waits
// behind a full output; its program keeps the card's component, with
// subdirectory x in it. The copy, having heard the death, names card 3 and x:
// the card goes out as the copy's own orphan under a new id, its component
// announced anew naming the owner's id, and x announced anew in that. The
// owner puts its component in the new card; its program removes x from the
// component while the component's first copy is arriving, so the owner passes
// the copy's member x over: the x it holds still takes the copy's new id, and
// both ends' references name one entity, outside both trees, whose later
// writes reach the other end.
TEST(AnnouncedAnew, AMemberAnnouncedAnewThatTheReceiverPassesOverNamesTheEntityItHeld) {
   Ends s;
   auto mirror = s.mirrored();
   Zef::Ptr<Zef::Dir> const comp = s.root->card(3)->component();
   Zef::Ptr<Zef::Dir> const held = comp->subdirIs(Zef::Name("x"));
   s.pump();
   Zef::Ptr<Zef::Dir> const copy = mirror->card(3)->component()->subdir(Zef::Name("x"));
   ASSERT_TRUE(copy);

   s.owner.softLimitIs(1);
   s.root->generationIdMarkerIs(Fru::GenerationId(9));  // fills the output
   s.root->cardDel(3);
   ASSERT_FALSE(comp->parent());
   Ends::deliver(s.owner, s.copy);
   ASSERT_EQ(mirror->generationIdMarker().value(), 9u);
   Zef::Ptr<Card> const old = mirror->card(3);
   ASSERT_TRUE(old);
   dir(*mirror).entityPtrIs(Zef::Name("card"), old);
   dir(*mirror).entityPtrIs(Zef::Name("k"), copy);
   s.copy.flow();
   // The copy's card and its component reach the owner; x is still on its way.
   std::string const bytes(s.copy.pending(), s.copy.pendingSize());
   s.copy.consumed(bytes.size());
   std::size_t at = 0;
   while (at < bytes.size() && !comp->parent()) s.owner.received(bytes.data() + at++, 1);
   ASSERT_TRUE(comp->parent());
   ASSERT_EQ(comp->subdir(Zef::Name("x")), held);
   comp->subdirDel(Zef::Name("x"));
   s.owner.received(bytes.data() + at, bytes.size() - at);
   s.owner.softLimitIs(64 * 1024);
   s.pump();

   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   EXPECT_EQ(describe(*s.root), describe(*mirror));
   EXPECT_FALSE(s.root->card(3));
   auto const there = Zef::dynamicPtrCast<Card>(named(*s.root, "card"));
   ASSERT_TRUE(there);
   EXPECT_EQ(there->component(), comp);
   EXPECT_FALSE(comp->subdir(Zef::Name("x")));
   EXPECT_FALSE(old->component()->subdir(Zef::Name("x")));
   EXPECT_EQ(named(*s.root, "k"), held);
   EXPECT_EQ(named(*mirror, "k"), copy);
   EXPECT_NE(s.owner.entityId(*held), 0u);
   EXPECT_EQ(s.owner.entityId(*held), s.copy.entityId(*copy));
   held->entryIs(Zef::Name("o"), text("owner"));
   copy->entryIs(Zef::Name("c"), text("copy"));
   s.pump();
   EXPECT_EQ(copy->entry(Zef::Name("o")), text("owner"));
   EXPECT_EQ(held->entry(Zef::Name("c")), text("copy"));
}

// Two ends name, at once, an entity that one end has announced anew and the
// other still knows by its old id: the first takes the old id as naming the
// same entity until the other's death notice for it, so neither write is
// answered as naming something gone, and both ends agree on one entity.
TEST(AnnouncedAnew, AnOldIdStillNamesTheEntityAnnouncedAnew) {
   Ends s;
   auto mirror = s.mirrored();
   Zef::Ptr<Card> const original = mirror->cardIs(5);
   s.pump();
   Zef::Ptr<Card> const copy = s.root->cardDel(5);  // the owner's program holds its copy
   ASSERT_TRUE(copy);
   dir(*s.root).entityPtrIs(Zef::Name("a"), copy);      // goes out anew, as the owner's orphan
   dir(*mirror).entityPtrIs(Zef::Name("b"), original);  // written before that arrives
   s.pump();
   EXPECT_EQ(s.owner.error(), "");
   EXPECT_EQ(s.copy.error(), "");
   EXPECT_EQ(named(*s.root, "a"), copy);
   EXPECT_EQ(named(*s.root, "b"), copy);
   EXPECT_EQ(named(*mirror, "a"), original);
   EXPECT_EQ(named(*mirror, "b"), original);
   EXPECT_EQ(describe(*s.root), describe(*mirror));
}

// An orphan that the owner announced and later sends as a member (a relay
// whose tree took in an entity it had held apart sends it so) is put at the
// member's key: the owner holds one entity there, and so does the copy.
TEST(AnnouncedAnew, AnOrphanThatAMemberNamesIsPutAtItsKey) {
   namespace log = Zef::NboAttrLog;
   Ends s;
   auto mirror = s.mirrored();
   log::EntityId const d = s.copy.entityId(dir(*mirror));
   ASSERT_NE(d, 0u);
   log::EntityId const x = 4001;  // of the owner's series, not given yet
   std::vector<char> bytes = frame(log::Kind::orphan, [&](log::Writer& w) {
      w.u64(x);
      w.text("Zef::Dir");
      w.text("x");  // its name
   });
   std::vector<char> const member = attributeFrame(d, [&](log::Writer& w) {
      w.i32(259);  // subdir
      w.text("x");
      w.u64(x);
   });
   bytes.insert(bytes.end(), member.begin(), member.end());
   s.copy.received(bytes.data(), bytes.size());
   EXPECT_EQ(s.copy.error(), "");
   auto const placed = dir(*mirror).subdir(Zef::Name("x"));
   ASSERT_TRUE(placed);
   EXPECT_EQ(s.copy.entityId(*placed), x);
   EXPECT_EQ(s.copy.adapters(), s.owner.adapters() + 1);
}

// Bytes after an orphan's arguments mean nothing, whatever id they hold: the
// receiver makes the orphan anew, and an entity of its own that they name
// keeps its id and its place.
TEST(AnnouncedAnew, BytesAfterAnOrphansArgumentsMeanNothing) {
   namespace log = Zef::NboAttrLog;
   for (std::size_t const extra : {3u, 8u, 8u + 5u}) {
      SCOPED_TRACE(extra);
      Ends s;
      auto mirror = s.mirrored();
      auto const loose = Zef::create<Zef::Dir>(Zef::Name("loose"));  // the copy's program holds it
      dir(*mirror).entityPtrIs(Zef::Name("l"), loose);
      s.pump();
      log::EntityId const mine = s.copy.entityId(*loose);
      log::EntityId const d = s.copy.entityId(dir(*mirror));
      ASSERT_NE(mine, 0u);
      std::vector<char> bytes = frame(log::Kind::orphan, [&](log::Writer& w) {
         w.u64(4001);  // of the owner's series, not given yet
         w.text("Zef::Dir");
         w.text("loose");
         if (extra >= 8) w.u64(mine);
         for (std::size_t i = 0; i < extra % 8; ++i) w.u8(0xff);
      });
      std::vector<char> const member = attributeFrame(d, [&](log::Writer& w) {
         w.i32(259);  // subdir
         w.text("loose");
         w.u64(4001);
      });
      bytes.insert(bytes.end(), member.begin(), member.end());
      s.copy.received(bytes.data(), bytes.size());
      EXPECT_EQ(s.copy.error(), "");
      EXPECT_EQ(s.copy.entityId(*loose), mine);
      EXPECT_FALSE(loose->parent());
      auto const placed = dir(*mirror).subdir(Zef::Name("loose"));
      ASSERT_TRUE(placed);
      EXPECT_NE(placed, loose);
      EXPECT_EQ(s.copy.entityId(*placed), 4001u);
   }
}

}  // namespace
