// Two ends that write at once, before either has heard the other. Whatever
// they write, both end with the tree the owner holds, the owner's order
// settles each attribute and member, and the link stays open. With several
// writable copies, and through a copy that relays to a third end, every copy
// ends with the owner's tree.

#include "Populated.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace MirrorTest;
using namespace Inventory;

using Write = std::function<void(ModularSystem&)>;

Zef::Ptr<ModularSystem> raceTree() {
   auto root = modularSystemFactory(Zef::Name("sys"));
   auto chassis = root->chassisIs(Zef::Name("c"));
   for (SlotId slot : {1, 2, 3}) chassis->cardSlotIs(slot)->slotTypeIs(text("line"));
   root->cardIs(1)->cardTypeIs(text("first"));
   root->cardIs(2)->connectorIs(4);
   root->portRoleIs(text("k"), text("v"));
   return root;
}

// Ends joined in pairs by bytes; exchange() moves what each has written to
// its partner, both ways in one step, until every end is quiet.
struct Mesh {
   std::vector<std::pair<Session*, Session*>> links;

   void exchange() {
      for (int step = 0; step < 100000; ++step) {
         bool moved = false;
         for (auto [a, b] : links) {
            a->flow();
            b->flow();
         }
         for (auto [a, b] : links) {
            std::string const ab(a->pending(), a->pendingSize());
            std::string const ba(b->pending(), b->pendingSize());
            a->consumed(ab.size());
            b->consumed(ba.size());
            if (!ab.empty()) b->received(ab.data(), ab.size());
            if (!ba.empty()) a->received(ba.data(), ba.size());
            moved = moved || !ab.empty() || !ba.empty();
         }
         if (!moved) return;
      }
      FAIL() << "the ends never went quiet";
   }
};

Zef::Ptr<ModularSystem> mirrored(Session const& copy) {
   return Zef::dynamicPtrCast<ModularSystem>(copy.root());
}

struct Race {
   char const* name;
   Write owner;
   Write copy;
   // What the owner holds afterwards, read through `check`; empty: not checked.
   std::string expected;
   std::function<std::string(ModularSystem const&)> check;
};

std::string cardType(ModularSystem const& s) {
   auto card = s.card(1);
   return card ? std::string(card->cardType().view()) : "no card";
}
std::string role(ModularSystem const& s) {
   for (auto it = s.portRoleIter(); it; it.advance())
      if (it->key() == text("k")) return std::string(it->value().view());
   return "absent";
}

std::vector<Race> races() {
   auto slot = [](ModularSystem& s, SlotId id) { return s.chassis()->cardSlot(id); };
   return {
       {"one text", [](ModularSystem& s) { s.card(1)->cardTypeIs(text("owner")); },
        [](ModularSystem& s) { s.card(1)->cardTypeIs(text("copy")); }, "copy", cardType},
       {"one text in pieces", [](ModularSystem& s) { s.card(1)->cardTypeIs(text(longText(70000, 'o'))); },
        [](ModularSystem& s) { s.card(1)->cardTypeIs(text(longText(40000, 'c'))); }, longText(40000, 'c'),
        cardType},
       {"one scalar", [](ModularSystem& s) { s.generationIdMarkerIs(Fru::GenerationId(11)); },
        [](ModularSystem& s) { s.generationIdMarkerIs(Fru::GenerationId(22)); }, "22",
        [](ModularSystem const& s) { return std::to_string(s.generationIdMarker().value()); }},
       {"a member set at the owner and removed at the copy",
        [](ModularSystem& s) { s.portRoleIs(text("k"), text("owner")); },
        [](ModularSystem& s) { s.portRoleDel(text("k")); }, "absent", role},
       {"a member removed at the owner and set at the copy",
        [](ModularSystem& s) { s.portRoleDel(text("k")); },
        [](ModularSystem& s) { s.portRoleIs(text("k"), text("copy")); }, "copy", role},
       {"one reference", [&](ModularSystem& s) { s.card(1)->slotDescIs(slot(s, 2)); },
        [&](ModularSystem& s) { s.card(1)->slotDescIs(slot(s, 3)); },
        "Inventory::ModularSystem:sys/Inventory::Chassis:c/Inventory::CardSlotDesc:3",
        [](ModularSystem const& s) {
           auto const& d = s.card(1)->slotDesc();
           return d ? pathOf(d.ptr()) : "none";
        }},
       {"a reference to what the owner deletes", [](ModularSystem& s) { s.chassis()->cardSlotDel(1); },
        [&](ModularSystem& s) { s.card(1)->slotDescIs(slot(s, 1)); }, "", nullptr},
       {"a reference to what the copy deletes", [&](ModularSystem& s) { s.card(1)->slotDescIs(slot(s, 1)); },
        [](ModularSystem& s) { s.chassis()->cardSlotDel(1); }, "", nullptr},
       {"one new child at both ends", [](ModularSystem& s) { s.cardIs(5)->cardTypeIs(text("owner")); },
        [](ModularSystem& s) { s.cardIs(5)->cardTypeIs(text("copy")); }, "copy",
        [](ModularSystem const& s) { return std::string(s.card(5)->cardType().view()); }},
       {"a child the owner removes while the copy writes into it", [](ModularSystem& s) { s.cardDel(2); },
        [](ModularSystem& s) { s.card(2)->connectorIs(5); }, "", nullptr},
       {"a child the copy removes while the owner writes into it",
        [](ModularSystem& s) { s.card(2)->connectorIs(5); }, [](ModularSystem& s) { s.cardDel(2); }, "",
        nullptr},
   };
}

class Races : public testing::TestWithParam<Race> {};

void PrintTo(Race const& r, std::ostream* o) { *o << r.name; }

TEST_P(Races, BothEndsEndWithTheOwnersTreeAndStayOpen) {
   Race const& race = GetParam();
   auto root = raceTree();
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, Access::readWrite);
   copy.mount();
   Mesh mesh{{{&owner, &copy}}};
   mesh.exchange();
   ASSERT_TRUE(copy.synced());

   race.owner(*root);
   race.copy(*mirrored(copy));
   mesh.exchange();
   EXPECT_EQ(owner.error(), "");
   EXPECT_EQ(copy.error(), "");
   EXPECT_EQ(describe(*root), describe(*mirrored(copy)));
   if (race.check) {
      EXPECT_EQ(race.check(*root), race.expected);
   }

   // Later writes of the copy still reach the owner.
   mirrored(copy)->portRoleIs(text("after"), text("copy"));
   mesh.exchange();
   EXPECT_EQ(root->portRole(text("after")), text("copy"));
   EXPECT_EQ(describe(*root), describe(*mirrored(copy)));
}

INSTANTIATE_TEST_SUITE_P(Both, Races, testing::ValuesIn(races()), [](auto const& info) {
   std::string n;
   for (char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
   return n;
});

// The same race again and again, each end answering what it hears with a
// write of its own, converges each time.
TEST(Race, RoundsOfWritesAtBothEndsAndAnsweringReactorsConverge) {
   auto root = raceTree();
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, Access::readWrite);
   copy.mount();
   Mesh mesh{{{&owner, &copy}}};
   mesh.exchange();
   auto mirror = mirrored(copy);
   for (int round = 0; round < 20; ++round) {
      std::string const r = std::to_string(round);
      root->card(1)->cardTypeIs(text("o" + r));
      mirror->card(1)->cardTypeIs(text("c" + r));
      root->portRoleIs(text("k"), text("o" + r));
      if (round % 2) {
         mirror->portRoleDel(text("k"));
      }
      mirror->generationIdMarkerIs(Fru::GenerationId(static_cast<std::uint32_t>(round)));
      root->generationIdMarkerIs(Fru::GenerationId(static_cast<std::uint32_t>(100 + round)));
      // Half the rounds deliver a part of the bytes first, so that writes
      // cross at every point of the other end's output.
      if (round % 2 == 0) {
         std::size_t const n = owner.pendingSize() / 2;
         std::string const part(owner.pending(), n);
         owner.consumed(n);
         copy.received(part.data(), part.size());
         mirror->card(1)->cardTypeIs(text("c" + r + "late"));
      }
      mesh.exchange();
      ASSERT_EQ(owner.error(), "");
      ASSERT_EQ(copy.error(), "");
      ASSERT_EQ(describe(*root), describe(*mirror)) << "round " << round;
   }
}

// The owner replaces a card's component with one made for a directory that
// the copy deleted meanwhile, while the copy's own new component of another
// name is still owed, its output full. The owner's component reaches the copy
// first and settles the attribute: the copy makes it, for no directory, in
// place of its own, rather than keeping its own under the owner's id.
TEST(Race, AComponentMadeForADirectoryTheCopyDeletedReplacesTheCopysUnsentOne) {
   auto root = raceTree();
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, Access::readWrite);
   copy.mount();
   Mesh mesh{{{&owner, &copy}}};
   mesh.exchange();
   auto mirror = mirrored(copy);
   mirror->card(2)->componentIs(Zef::Name("target"), nullptr);
   mesh.exchange();
   ASSERT_TRUE(root->card(2)->component());

   root->card(1)->componentIs(Zef::Name("owner"), root->card(2)->component().ptr());
   // The smallest output: once the removal is written, the next change waits in dirty state.
   copy.softLimitIs(0);
   mirror->card(2)->componentDel();
   mirror->card(1)->componentIs(Zef::Name("copy"), nullptr);
   ASSERT_FALSE(copy.hasRoom());
   std::string const first(owner.pending(), owner.pendingSize());
   owner.consumed(first.size());
   copy.received(first.data(), first.size());
   mesh.exchange();

   EXPECT_EQ(owner.error(), "");
   EXPECT_EQ(copy.error(), "");
   ASSERT_TRUE(root->card(1)->component());
   EXPECT_EQ(root->card(1)->component()->name(), "owner");
   EXPECT_EQ(withoutMadeFor(describe(*root)), withoutMadeFor(describe(*mirror)));
   // The copy's component is the owner's: a later write into it reaches the owner.
   mirror->card(1)->component()->entryIs(Zef::Name("after"), text("copy"));
   mesh.exchange();
   EXPECT_EQ(withoutMadeFor(describe(*root)), withoutMadeFor(describe(*mirror)));
}

// An owner with two writable copies, and a copy that publishes its copy to
// a third end: every end writes the same attribute and member at once.
TEST(Race, EveryCopyEndsWithTheOwnersValue) {
   auto root = raceTree();
   Session owner1(Session::Side::owner), copy1(Session::Side::copy);
   Session owner2(Session::Side::owner), copy2(Session::Side::copy);
   owner1.publish(root, Access::readWrite);
   owner2.publish(root, Access::readWrite);
   copy1.mount();
   copy2.mount();
   Mesh mesh{{{&owner1, &copy1}, {&owner2, &copy2}}};
   mesh.exchange();
   // The first copy relays its copy to a third end.
   Session relay(Session::Side::owner), third(Session::Side::copy);
   relay.publish(copy1.root(), Access::readWrite);
   third.mount();
   mesh.links.emplace_back(&relay, &third);
   mesh.exchange();
   ASSERT_TRUE(third.synced());

   std::vector<Zef::Ptr<ModularSystem>> const ends{root, mirrored(copy1), mirrored(copy2), mirrored(third)};
   for (int round = 0; round < 6; ++round) {
      for (std::size_t i = 0; i < ends.size(); ++i) {
         std::string const v = std::to_string(round) + "/" + std::to_string(i);
         ends[i]->card(1)->cardTypeIs(text(v));
         if ((round + i) % 3 == 0) {
            ends[i]->portRoleDel(text("k"));
         } else {
            ends[i]->portRoleIs(text("k"), text(v));
         }
      }
      mesh.exchange();
      for (Session const* s : {&owner1, &copy1, &owner2, &copy2, &relay, &third}) ASSERT_EQ(s->error(), "");
      for (std::size_t i = 1; i < ends.size(); ++i)
         ASSERT_EQ(describe(*root), describe(*ends[i])) << "round " << round << ", end " << i;
   }
}

}  // namespace
