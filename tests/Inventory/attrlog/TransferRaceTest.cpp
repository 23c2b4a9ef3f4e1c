// The end of an owner's whole-collection transfer removes, at a writable
// copy, what the transfer did not carry; never a member the copy wrote after
// what the owner had heard when it began: such a write reaches the owner
// after the begin, and the owner keeps it.

#include "Populated.h"

#include <deque>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace MirrorTest;
using namespace Inventory;

std::string key(int i) {
   std::string k = "r" + std::to_string(i);
   return k;
}

Zef::Ptr<ModularSystem> roles() {
   auto root = modularSystemFactory(Zef::Name("sys"));
   for (int i = 0; i < 10; ++i) root->portRoleIs(text(key(i)), text("owner"));
   return root;
}

void deliverAll(Session& from, Session& to) {
   std::string const bytes(from.pending(), from.pendingSize());
   from.consumed(bytes.size());
   to.received(bytes.data(), bytes.size());
}

// More member changes than an end keeps keys for, while its output is full:
// it owes the collection whole.
void oweWhole(ModularSystem& s, char const* tag) {
   s.cardIs(10)->cardTypeIs(text(tag));  // fills the output
   for (int i = 100; i < 400; ++i) s.portRoleIs(text(key(i) + tag), text(tag));
   for (int i = 100; i < 400; ++i) s.portRoleDel(text(key(i) + tag));
}

std::string firstWalked(ModularSystem const& s) {
   auto it = s.portRoleIter();
   return std::string(it->key().view());
}

struct Case {
   char const* name;
   // At the copy, before it reads the owner's begin.
   void (*copyWrites)(ModularSystem& copy, ModularSystem const& owner);
};

TEST(TransferRace, TheOwnersEndRemovesNoMemberTheCopyWroteAfterWhatTheOwnerHad) {
   std::vector<Case> const cases{
       {"the member the walk sends first",
        [](ModularSystem& c, ModularSystem const& o) { c.portRoleIs(text(firstWalked(o)), text("copy")); }},
       {"a member the walk never carries",
        [](ModularSystem& c, ModularSystem const&) { c.portRoleIs(text("new"), text("copy")); }},
       {"the copy's own transfer of the collection",
        [](ModularSystem& c, ModularSystem const&) {
           oweWhole(c, "copy");
           c.portRoleIs(text("new"), text("copy"));
        }},
   };
   // However far the owner's transfer has gone when it reads the copy's write.
   for (Case const& c : cases)
      for (int steps = 0; steps < 40; ++steps) {
         SCOPED_TRACE(std::string(c.name) + ", owner steps " + std::to_string(steps));
         Pair<ModularSystem> p(roles(), Access::readWrite);
         p.sync();
         ASSERT_TRUE(p.copy.synced());
         auto mirror = p.mirrored();
         p.owner.softLimitIs(1);
         p.copy.softLimitIs(1);
         oweWhole(*p.root, "owner");
         c.copyWrites(*mirror, *p.root);
         // What the owner wrote in `steps` flows reaches the copy before the
         // owner reads the copy's write.
         for (int i = 0; i < steps; ++i) {
            deliverAll(p.owner, p.copy);
            p.owner.flow();
         }
         deliverAll(p.owner, p.copy);
         for (int i = 0; i < 2000 && p.copy.wantsWrite(); ++i) {
            p.copy.flow();
            deliverAll(p.copy, p.owner);
         }
         p.sync();
         ASSERT_EQ(p.owner.error(), "");
         ASSERT_EQ(p.copy.error(), "");
         EXPECT_EQ(describe(*p.root), describe(*mirror));
      }
}

// The other way round: the copy's transfer of the collection, begun before
// the owner's writes reached it, neither sweeps what the owner added, nor
// puts back what it removed, nor undoes what it changed; the owner keeps them
// and both ends end with them.
TEST(TransferRace, TheCopysTransferKeepsWhatTheOwnerWroteAfterWhatTheCopyHad) {
   for (int ownerFlows : {0, 1}) {
      SCOPED_TRACE(ownerFlows ? "the owner's writes sent before the copy's begin arrives"
                              : "the owner's writes sent as they are made");
      Pair<ModularSystem> p(roles(), Access::readWrite);
      p.sync();
      auto mirror = p.mirrored();
      p.owner.softLimitIs(1);
      p.copy.softLimitIs(1);
      oweWhole(*mirror, "copy");
      p.root->portRoleIs(text("ownerNew"), text("owner"));
      p.root->portRoleDel(text(key(1)));
      p.root->portRoleIs(text(key(2)), text("owner2"));
      if (ownerFlows) p.owner.flow();
      // The copy's transfer reaches the owner before any of the owner's writes reach the copy.
      for (int i = 0; i < 2000 && p.copy.wantsWrite(); ++i) {
         p.copy.flow();
         deliverAll(p.copy, p.owner);
      }
      p.sync();
      ASSERT_EQ(p.owner.error(), "");
      ASSERT_EQ(p.copy.error(), "");
      for (ModularSystem const* s : {p.root.ptr(), mirror.ptr()}) {
         EXPECT_EQ(s->portRole(text("ownerNew")), text("owner"));
         EXPECT_EQ(s->portRole(text(key(1))), text(""));
         EXPECT_EQ(s->portRole(text(key(2))), text("owner2"));
      }
      EXPECT_EQ(describe(*p.root), describe(*mirror));
   }
}

// Both ends owe the collection whole at once, each having added, changed and
// removed members of its own: every one of those changes stands at both ends,
// whichever transfer arrives while the other is on its way.
TEST(TransferRace, TwoTransfersThatCrossKeepWhatEachProgramChanged) {
   for (int copyFirst : {0, 1}) {
      SCOPED_TRACE(copyFirst ? "the copy's transfer leaves first" : "the owner's transfer leaves first");
      Pair<ModularSystem> p(roles(), Access::readWrite);
      p.sync();
      auto mirror = p.mirrored();
      p.owner.softLimitIs(1);
      p.copy.softLimitIs(1);
      for (auto [s, tag, removed, changed] :
           {std::tuple{p.root.ptr(), "owner", 1, 2}, {mirror.ptr(), "copy", 3, 4}}) {
         oweWhole(*s, tag);
         s->portRoleIs(text(std::string(tag) + "New"), text(tag));
         s->portRoleDel(text(key(removed)));
         s->portRoleIs(text(key(changed)), text(tag));
      }
      Session& first = copyFirst ? p.copy : p.owner;
      Session& second = copyFirst ? p.owner : p.copy;
      for (int i = 0; i < 2000 && first.wantsWrite(); ++i) {
         first.flow();
         second.flow();
         deliverAll(first, second);
      }
      p.sync();
      ASSERT_EQ(p.owner.error(), "");
      ASSERT_EQ(p.copy.error(), "");
      for (ModularSystem const* s : {p.root.ptr(), mirror.ptr()}) {
         EXPECT_EQ(s->portRole(text("ownerNew")), text("owner"));
         EXPECT_EQ(s->portRole(text("copyNew")), text("copy"));
         EXPECT_EQ(s->portRole(text(key(1))), text(""));
         EXPECT_EQ(s->portRole(text(key(3))), text(""));
         EXPECT_EQ(s->portRole(text(key(2))), text("owner"));
         EXPECT_EQ(s->portRole(text(key(4))), text("copy"));
      }
      EXPECT_EQ(describe(*p.root), describe(*mirror));
   }
}

// Members long enough that a transfer of them takes several flows at the
// smallest room, so that two transfers interleave.
Zef::Ptr<ModularSystem> longRoles() {
   auto root = modularSystemFactory(Zef::Name("sys"));
   for (int i = 0; i < 200; ++i) root->portRoleIs(text(key(i)), text(std::string(1000, 'o')));
   return root;
}

// More keys written and removed, at the smallest room, than the collection
// owes one by one: it owes the collection whole.
void overflow(ModularSystem& s, char const* tag) {
   std::size_t size = 0;
   for (auto it = s.portRoleIter(); it; it.advance()) ++size;
   std::size_t const n = 2 * size + Zef::NboAttrLog::owedKeySlack + 1;
   for (std::size_t i = 0; i < n; ++i) s.portRoleIs(text(tag + std::to_string(i)), text(tag));
   for (std::size_t i = 0; i < n; ++i) s.portRoleDel(text(tag + std::to_string(i)));
}

// A member that one end's program wrote, that the other end applied, and that
// the writer then removed while both ends owe the collection whole, so that
// only the writer's transfer leaves it out: it stays removed at both ends,
// however the two transfers and the heard frames interleave. Neither end's
// transfer may restate it to the other, nor the other keep it as its own,
// once the writer's transfer is under way.
TEST(TransferRace, AMemberItsWriterRemovedWhileBothTransfersRunStaysRemoved) {
   // How the two ends run: each flows once every so many rounds, and what it
   // wrote reaches the other end so many rounds later.
   struct Pace {
      int every;
      std::size_t lag;
   };
   std::vector<Pace> const paces{{1, 0}, {1, 1}, {1, 3}, {3, 0}, {3, 2}, {1, 60}};
   for (bool copyWrote : {true, false})
      for (bool inFlight : {false, true})
         for (int ownerAt : {0, 40})
            for (Pace const owner : paces)
               for (Pace const copy : paces) {
                  SCOPED_TRACE(std::string(copyWrote ? "the copy" : "the owner") + " wrote it" +
                               (inFlight ? " as the transfers began" : "") +
                               "; the owner's program runs at round " + std::to_string(ownerAt) +
                               ", it flows every " + std::to_string(owner.every) + ", read " +
                               std::to_string(owner.lag) + " late; the copy every " +
                               std::to_string(copy.every) + ", read " + std::to_string(copy.lag) + " late");
                  Pair<ModularSystem> p(longRoles(), Access::readWrite);
                  p.sync();
                  auto mirror = p.mirrored();
                  ModularSystem& writer = copyWrote ? *mirror : *p.root;
                  p.owner.softLimitIs(1);
                  p.copy.softLimitIs(1);
                  // Applied at the other end before the transfers begin, or
                  // sent just before the writer's output fills.
                  writer.portRoleIs(text("gone"), text("writer"));
                  if (!inFlight) {
                     p.sync();
                     ASSERT_EQ((copyWrote ? *p.root : *mirror).portRole(text("gone")), text("writer"));
                  }
                  // Each end's program owes the collection whole, the writer's
                  // removing the member too: the copy's at once, the owner's at
                  // round `ownerAt`.
                  auto program = [&](ModularSystem& s, char const* tag) {
                     overflow(s, tag);
                     if (&s == &writer) s.portRoleDel(text("gone"));
                  };
                  program(*mirror, "copy");
                  std::deque<std::string> toCopy, toOwner;
                  auto take = [](Session& s) {
                     std::string bytes(s.pending(), s.pendingSize());
                     s.consumed(bytes.size());
                     return bytes;
                  };
                  for (int i = 0; i < 8000 && (i <= ownerAt || p.owner.wantsWrite() || p.copy.wantsWrite() ||
                                               !toCopy.empty() || !toOwner.empty());
                       ++i) {
                     if (i == ownerAt) program(*p.root, "owner");
                     if (i % owner.every == 0) p.owner.flow();
                     if (i % copy.every == 0) p.copy.flow();
                     toCopy.push_back(take(p.owner));
                     toOwner.push_back(take(p.copy));
                     bool const draining = !p.owner.wantsWrite() && !p.copy.wantsWrite();
                     for (; !toCopy.empty() && (toCopy.size() > owner.lag || draining); toCopy.pop_front())
                        p.copy.received(toCopy.front().data(), toCopy.front().size());
                     for (; !toOwner.empty() && (toOwner.size() > copy.lag || draining); toOwner.pop_front())
                        p.owner.received(toOwner.front().data(), toOwner.front().size());
                  }
                  p.sync();
                  ASSERT_EQ(p.owner.error(), "");
                  ASSERT_EQ(p.copy.error(), "");
                  EXPECT_EQ(p.root->portRole(text("gone")), text(""));
                  EXPECT_EQ(mirror->portRole(text("gone")), text(""));
                  EXPECT_EQ(describe(*p.root), describe(*mirror));
               }
}

// The owner's transfer past its bound carries a member that the copy wrote,
// as the owner holds it; the copy, which removed that member since, began its
// own transfer before it heard the owner's. The owner's carrying it was no
// write of the owner's: the copy's transfer, which leaves it out, removes it.
TEST(TransferRace, AMemberTheOwnersTransferCarriedAsItHeldItIsNoWriteOfTheOwners) {
   Pair<ModularSystem> p(longRoles(), Access::readWrite);
   p.sync();
   auto mirror = p.mirrored();
   p.owner.softLimitIs(1);
   p.copy.softLimitIs(1);
   mirror->portRoleIs(text("gone"), text("copy"));
   overflow(*mirror, "copy");
   mirror->portRoleDel(text("gone"));
   deliverAll(p.copy, p.owner);
   ASSERT_EQ(p.root->portRole(text("gone")), text("copy"));
   // The owner's whole transfer, kept from the copy until the copy's has begun.
   overflow(*p.root, "owner");
   std::string held;
   for (int i = 0; i < 1000 && p.owner.wantsWrite(); ++i) {
      p.owner.flow();
      held.append(p.owner.pending(), p.owner.pendingSize());
      p.owner.consumed(p.owner.pendingSize());
   }
   p.copy.flow();
   deliverAll(p.copy, p.owner);
   p.copy.received(held.data(), held.size());
   p.sync();
   ASSERT_EQ(p.owner.error(), "");
   ASSERT_EQ(p.copy.error(), "");
   EXPECT_EQ(p.root->portRole(text("gone")), text(""));
   EXPECT_EQ(mirror->portRole(text("gone")), text(""));
   EXPECT_EQ(describe(*p.root), describe(*mirror));
}

// Both ends owe the collection whole and their transfers cross: each writes
// its begin before it reads the other's. A member that the copy's program
// adds while its transfer is under way travels in that transfer; the owner
// lacks it, but its own transfer does not stand for its removal, since the
// copy never held it from the owner. It is the copy's write, and stands at
// both ends, whether it travels whole or in pieces.
TEST(TransferRace, AMemberTheCopyAddsDuringCrossedTransfersIsKept) {
   for (std::size_t length : {std::size_t{4}, std::size_t{40000}}) {
      SCOPED_TRACE("a value of " + std::to_string(length) + " bytes");
      Pair<ModularSystem> p(longRoles(), Access::readWrite);
      p.sync();
      auto mirror = p.mirrored();
      p.owner.softLimitIs(1);
      p.copy.softLimitIs(1);
      overflow(*mirror, "copy");
      overflow(*p.root, "owner");
      // Each end writes what it owes, its transfer among it, reading nothing
      // of the other's meanwhile; the copy's program adds its member once
      // the copy's transfer has begun.
      std::string toOwner, toCopy;
      auto flow = [](Session& s, std::string& out) {
         s.flow();
         out.append(s.pending(), s.pendingSize());
         s.consumed(s.pendingSize());
      };
      for (int i = 0; i < 2; ++i) flow(p.copy, toOwner);
      ASSERT_TRUE(p.copy.wantsWrite());  // its transfer is not done
      Zef::String8 const value = text(std::string(length, 'c'));
      mirror->portRoleIs(text("copyNew"), value);
      for (int i = 0; i < 1000 && (p.owner.wantsWrite() || p.copy.wantsWrite()); ++i) {
         flow(p.copy, toOwner);
         flow(p.owner, toCopy);
      }
      p.owner.received(toOwner.data(), toOwner.size());
      p.copy.received(toCopy.data(), toCopy.size());
      p.sync();
      ASSERT_EQ(p.owner.error(), "");
      ASSERT_EQ(p.copy.error(), "");
      EXPECT_TRUE(p.root->portRole(text("copyNew")) == value);
      EXPECT_TRUE(mirror->portRole(text("copyNew")) == value);
      EXPECT_EQ(describe(*p.root), describe(*mirror));
   }
}

// A member that the owner wrote and the copy applied, long heard, and that
// the owner removes while both ends owe the collection whole. The two
// transfers cross: the copy passes the owner's over, and its own brings the
// member back, which the owner answers. The owner owes the collection whole
// again by then, so its removal travels with its next transfer, which waits
// for the copy's to end; the copy, owing it whole again too, starts its next
// transfer first, and that brings the member once more. It stays removed at
// both ends.
TEST(TransferRace, AMemberTheOwnerRemovedStaysRemovedThroughTheCopysNextTransfer) {
   Pair<ModularSystem> p(longRoles(), Access::readWrite);
   p.sync();
   auto mirror = p.mirrored();
   p.root->portRoleIs(text("gone"), text("owner"));
   p.sync();
   mirror->cardIs(SlotId(9));  // the copy writes: the owner hears that it applied the member
   p.sync();
   ASSERT_EQ(mirror->portRole(text("gone")), text("owner"));
   p.owner.softLimitIs(1);
   p.copy.softLimitIs(1);
   overflow(*mirror, "copy");
   overflow(*p.root, "owner");
   p.root->portRoleDel(text("gone"));
   // Each end sends its transfer whole before it reads anything of the other's.
   auto sendAll = [](Session& s) {
      std::string bytes;
      for (int i = 0; i < 4000 && s.wantsWrite(); ++i) {
         s.flow();
         bytes.append(s.pending(), s.pendingSize());
         s.consumed(s.pendingSize());
      }
      return bytes;
   };
   std::string const toCopy = sendAll(p.owner), toOwner = sendAll(p.copy);
   // Each owes the collection whole again before it reads the other's.
   overflow(*p.root, "owner");
   p.owner.received(toOwner.data(), toOwner.size());
   ASSERT_EQ(p.root->portRole(text("gone")), text(""));
   overflow(*mirror, "copy");
   p.copy.received(toCopy.data(), toCopy.size());
   // The copy's next transfer reaches the owner before the owner's does the copy.
   for (int i = 0; i < 4000 && p.copy.wantsWrite(); ++i) {
      p.copy.flow();
      deliverAll(p.copy, p.owner);
   }
   p.sync();
   ASSERT_EQ(p.owner.error(), "");
   ASSERT_EQ(p.copy.error(), "");
   EXPECT_EQ(p.root->portRole(text("gone")), text(""));
   EXPECT_EQ(mirror->portRole(text("gone")), text(""));
   EXPECT_EQ(describe(*p.root), describe(*mirror));
}

}  // namespace

namespace {

// The copy sends its cards whole while the owner deletes one of them: the
// transfer's member names an id the owner gave and has let go since. The
// owner takes it as a member sent before the death was heard of, not as an
// id from the wrong end, and sends its own state back.
TEST(TransferRace, AMemberNamingAChildTheOwnerLetGoIsAnsweredWithTheOwnersState) {
   for (int steps = 0; steps < 12; ++steps) {
      SCOPED_TRACE("copy steps " + std::to_string(steps));
      auto root = roles();
      for (SlotId slot : {1, 2, 3}) root->cardIs(slot)->cardTypeIs(text("owner"));
      Pair<ModularSystem> p(root, Access::readWrite);
      p.sync();
      ASSERT_TRUE(p.copy.synced());
      auto mirror = p.mirrored();
      p.copy.softLimitIs(1);
      mirror->portRoleIs(text("fills"), text("the output"));
      for (std::uint32_t slot = 100; slot < 300; ++slot) mirror->cardIs(SlotId(slot));
      for (std::uint32_t slot = 100; slot < 300; ++slot) mirror->cardDel(SlotId(slot));
      for (int i = 0; i < steps; ++i) {
         deliverAll(p.copy, p.owner);
         p.copy.flow();
      }
      for (SlotId slot : {1, 2, 3}) p.root->cardDel(slot);
      deliverAll(p.copy, p.owner);
      p.sync();
      ASSERT_EQ(p.owner.error(), "");
      ASSERT_EQ(p.copy.error(), "");
      EXPECT_EQ(describe(*p.root), describe(*mirror));
   }
}

}  // namespace

namespace {

// The owner deletes a card the copy made and names a directory below it:
// the card goes out again as the owner's own, and the owner lets go of the
// copy's id for it without the copy hearing. The copy, not yet having read
// that, sends its cards whole, naming the card under its old id. The owner
// no longer knows what that id holds and the copy sends nothing more of it:
// the owner answers with its own state rather than make an empty card there.
TEST(TransferRace, AMemberNamingAChildTheOwnerLetGoUnheardIsAnsweredWithTheOwnersState) {
   for (int steps = 0; steps < 12; ++steps) {
      SCOPED_TRACE("copy steps " + std::to_string(steps));
      auto root = roles();
      root->cardIs(1);
      Pair<ModularSystem> p(root, Access::readWrite);
      p.sync();
      auto mirror = p.mirrored();
      mirror->cardIs(4)
          ->componentIs(Zef::Name("comp0"), nullptr)
          ->subdirIs(Zef::Name("sub1"))
          ->subdirIs(Zef::Name("sub0"));
      p.sync();
      ASSERT_TRUE(p.copy.synced());
      Zef::Ptr<Zef::Dir> const below =
          p.root->card(4)->component()->subdir(Zef::Name("sub1"))->subdir(Zef::Name("sub0"));
      p.root->cardDel(4);
      p.root->card(1)->componentIs(Zef::Name("comp0"), nullptr)->entityPtrIs(Zef::Name("below"), below);
      p.owner.flow();
      p.copy.softLimitIs(1);
      mirror->portRoleIs(text("fills"), text("the output"));
      for (std::uint32_t slot = 100; slot < 300; ++slot) mirror->cardIs(SlotId(slot));
      for (std::uint32_t slot = 100; slot < 300; ++slot) mirror->cardDel(SlotId(slot));
      for (int i = 0; i < steps; ++i) {
         deliverAll(p.copy, p.owner);
         p.copy.flow();
      }
      for (int i = 0; i < 2000 && p.copy.wantsWrite(); ++i) {
         p.copy.flow();
         deliverAll(p.copy, p.owner);
      }
      p.sync();
      ASSERT_EQ(p.owner.error(), "");
      ASSERT_EQ(p.copy.error(), "");
      EXPECT_EQ(withoutMadeFor(describe(*p.root)), withoutMadeFor(describe(*mirror)));
      p.root->card(1)->component()->entityPtrDel(Zef::Name("below"));
      p.sync();
   }
}

}  // namespace
