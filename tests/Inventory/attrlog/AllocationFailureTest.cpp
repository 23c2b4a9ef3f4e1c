#include <gtest/gtest.h>
#include <sys/socket.h>

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Inventory/attrlog/Mirror.h"
#include "Inventory/genericif/Tree.h"
#include "Zef/core/FailingNew.h"

#include <Zef/attrlog/Link.h>

// A failed allocation at any point of a change, of sending it or of closing
// a link: the ends stay equal or the link ends with the failure's own text,
// and a close always completes.

namespace MirrorTest {
namespace {

namespace log = Zef::NboAttrLog;
using FailingNew::failEachAllocation;
using FailingNew::failIn;
using Inventory::ModularSystem;

struct CardCounter : ModularSystem::NotifieeConst {
   void onCard(Inventory::SlotId) override { ++heard; }
   int heard = 0;
};

// An owner and a copy in step, the owner's root heard by `reactors` reactors.
struct Pair {
   explicit Pair(int reactors) {
      for (int i = 0; i < reactors; ++i) {
         auto r = Zef::create<CardCounter>();
         r->isRegisteredNotifieeIs(true);
         r->notifierIs(root);
         counters.push_back(r);
      }
      owner.publish(root, log::Access::readOnly);
      copy.mount();
      exchange(owner, copy);
   }
   std::string copied() const { return describe(*Zef::dynamicPtrCast<ModularSystem>(copy.root())); }
   // The ends agree, or the end that failed says it was for want of memory.
   // A closed owner sends nothing more: a link shuts its socket at once.
   void expectEqualOrEndedByTheFailure() {
      if (!owner.closed()) {
         try {
            exchange(owner, copy);
         } catch (std::exception const&) {  // the failure a reactor met, told by the next flow
         }
      }
      if (owner.closed()) {
         EXPECT_EQ(owner.error(), std::bad_alloc().what());
         return;
      }
      EXPECT_FALSE(copy.closed()) << copy.error();
      EXPECT_EQ(copied(), describe(*root));
   }
   Zef::Ptr<ModularSystem> root = Inventory::modularSystemFactory(Zef::Name("sys"));
   std::vector<Zef::Ptr<CardCounter>> counters;
   log::Session owner{log::Session::Side::owner};
   log::Session copy{log::Session::Side::copy};
};

// More reactors than an announcement reaches without allocating, and more
// in each round than any earlier announcement on this thread had, so that
// every round's announcement needs room of its own. On a thread of its own,
// so that the room it leaves for later announcements goes with it.
TEST(AllocationFailures, AChangeHeardByManyReactorsIsMadeAndSentOrNotMadeAtAll) {
   std::thread([] {
      int round = 0;
      std::optional<Pair> p;
      failEachAllocation(
          [&] {
             int const failAt = std::exchange(failIn, 0);  // the stage is set without failing
             p.reset();
             p.emplace(4000 + ++round);
             failIn = failAt;
             p->root->cardIs(9);
          },
          [&](bool, bool threw) {
             bool const made = p->root->card(9) != nullptr;
             EXPECT_NE(made, threw);
             for (auto const& c : p->counters) ASSERT_EQ(c->heard, made ? 1 : 0);
             p->expectEqualOrEndedByTheFailure();
             if (p->owner.closed()) return;
             p->root->cardIs(9)->cardTypeIs("changed later");  // and a later change travels too
             p->expectEqualOrEndedByTheFailure();
          });
   }).join();
}

// Changes that the owner sends as they are made, failing at each allocation
// of theirs, opening a message among them: the link ends with the allocation
// failure's text, never with the error of a clean-up that followed it.
TEST(AllocationFailures, ChangesThatCannotBeSentEndTheLinkWithTheFailure) {
   std::optional<Pair> p;
   std::vector<Zef::String8> texts;  // of many lengths, so that the output grows while opening a message
   for (std::size_t i = 0; i < 200; ++i) texts.emplace_back(std::string(1 + i % 37, 'a'));
   Zef::String8 const first(std::string(300, 'b'));
   failEachAllocation(
       [&] {
          int const failAt = std::exchange(failIn, 0);
          p.reset();
          p.emplace(0);
          // More than a block, so that the drained output gives its room back
          // and the next message opens on none.
          for (std::uint32_t slot = 1; slot <= texts.size(); ++slot) p->root->cardIs(slot)->cardTypeIs(first);
          exchange(p->owner, p->copy);
          failIn = failAt;
          for (std::uint32_t slot = 1; slot <= texts.size(); ++slot)
             p->root->card(slot)->cardTypeIs(texts[slot - 1]);
          try {
             p->owner.flow();
          } catch (std::exception const&) {  // the failure met in the adapter, told by this call
          }
       },
       [&](bool, bool) { p->expectEqualOrEndedByTheFailure(); });
}

// Closing or destroying either end of a link while the copy is still
// arriving, with any of its allocations failing, ends the link and the
// process goes on.
TEST(AllocationFailures, ALinkClosesOrIsDestroyedWhateverAllocationFails) {
   auto root = Inventory::modularSystemFactory(Zef::Name("sys"));
   for (std::uint32_t slot = 1; slot <= 1024; ++slot) root->cardIs(slot)->cardTypeIs("line card");
   for (bool atOwner : {false, true}) {
      for (bool destroy : {false, true}) {
         SCOPED_TRACE(std::string(atOwner ? "owner " : "copy ") + (destroy ? "destroyed" : "closed"));
         std::optional<log::Link> owner, copy;
         std::optional<log::Link>& end = atOwner ? owner : copy;
         std::optional<log::Link>& other = atOwner ? copy : owner;
         failEachAllocation(
             [&] {
                int const failAt = std::exchange(failIn, 0);
                copy.reset();
                owner.reset();
                int fds[2];
                ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
                owner.emplace(fds[0]);
                copy.emplace(fds[1]);
                owner->publish(root, log::Access::readWrite);
                copy->mount();
                owner->pump();
                copy->pump();
                ASSERT_FALSE(copy->synced());
                failIn = failAt;
                if (destroy) {
                   end.reset();
                } else {
                   end->close("by the test");  // short enough to need no allocation here
                }
             },
             [&](bool, bool threw) {
                EXPECT_FALSE(threw);
                if (!destroy) {
                   EXPECT_FALSE(end->isOpen());
                   EXPECT_TRUE(end->error() == "by the test" || end->error() == std::bad_alloc().what())
                       << end->error();
                }
                for (int i = 0; i < 1000 && other->isOpen(); ++i) other->pump();
                EXPECT_FALSE(other->isOpen());  // the other end hears the end of the link
             });
      }
   }
}

// Pumps both links until neither has anything to do or one has ended.
void settle(log::Link& a, log::Link& b) {
   for (int i = 0; i < 1000 && a.isOpen() && b.isOpen(); ++i) {
      a.pump();
      b.pump();
      if (i > 4 && !a.wantsWrite() && !b.wantsWrite() && b.synced()) break;
   }
}

// An owner and a copy whose owner took out of its tree a connector that is
// its own peer, then added 40 cards, of which the copy has had a part: the
// copy holds its connector for the peer, only through the session.
struct ClosingCopy {
   Zef::Ptr<ModularSystem> root = Inventory::modularSystemFactory(Zef::Name("sys"));
   Zef::Ptr<Inventory::PairedPlaneConnector> connector;
   log::Session owner{log::Session::Side::owner};
   log::Session copy{log::Session::Side::copy};
   std::optional<Watch> copied;
   ClosingCopy() {
      auto const plane = root->chassisIs(Zef::Name("c"))->cardplaneIs(Zef::Name("p"));
      connector = plane->pairedConnectorIs(Inventory::PlaneConnectorId(1, 1));
      connector->peerIs(connector);
      owner.publish(root, log::Access::readWrite);
      copy.mount();
      exchange(owner, copy);
      auto mirrored = Zef::dynamicPtrCast<ModularSystem>(copy.root());
      copied.emplace(
          mirrored->chassis()->cardplane()->pairedConnector(Inventory::PlaneConnectorId(1, 1)).ptr());
      plane->pairedConnectorDel(Inventory::PlaneConnectorId(1, 1));
      for (std::uint32_t slot = 1; slot <= 40; ++slot)
         root->cardIs(slot)->cardTypeIs(Zef::String8(std::string_view(std::string(200, 'x'))));
      owner.flow();
      std::size_t const part = owner.pendingSize() / 2;
      copy.received(owner.pending(), part);
      owner.consumed(part);
   }
   ~ClosingCopy() { connector->peerIs(nullptr); }  // the owner's program holds its own
};

// A session closes without allocating, and lets go of what it alone held.
TEST(AllocationFailures, ClosingASessionAllocatesNothing) {
   ClosingCopy c;
   ASSERT_TRUE(c.copied->alive());
   FailingNew::allocations = 0;
   FailingNew::counting = true;
   c.copy.close();
   FailingNew::counting = false;
   EXPECT_EQ(FailingNew::allocations, 0u);
   EXPECT_FALSE(c.copied->alive()) << "the copy of the connector outlived its session";
}

// Operations failing at their first, second, ... allocation in turn: each
// either completes or leaves nothing half done (nothing uncounted, no half
// frame on the wire, no change made without its answer), and a session it
// ends says it ended for want of memory.
TEST(AllocationFailures, AnOperationThatFailsLeavesNothingHalfDone) {
   struct Operation {
      char const* name;
      std::function<void()> stage;  // set up without failing
      std::function<void()> run;    // its n-th allocation fails
      std::function<void(bool threw)> check;
   };
   std::string const outOfMemory = std::bad_alloc().what();
   // A writable copy's orphans that nothing names: each counts against the bound.
   auto orphans = [](std::size_t from, std::size_t n) {
      std::vector<char> bytes;
      for (std::size_t i = from; i < from + n; ++i) {
         auto const f = frame(log::Kind::orphan, [&](log::Writer& w) {
            w.u64(3 + 4 * (i + 100)), w.text("Inventory::ModularSystem"), w.text("o");
         });
         bytes.insert(bytes.end(), f.begin(), f.end());
      }
      return bytes;
   };
   constexpr std::size_t first = 40;
   std::vector<char> const firstOrphans = orphans(0, first);
   std::vector<char> const upToTheBound = orphans(first, log::maxUnnamedOrphans - first);
   std::vector<char> const oneMore = orphans(log::maxUnnamedOrphans, 1);
   std::optional<log::Session> owner, copy;
   std::optional<log::Link> ownerLink, copyLink;
   std::optional<ClosingCopy> closing;
   Zef::Ptr<ModularSystem> system;
   Zef::Ptr<Zef::GenericIf> generic;
   std::uint32_t changes = 0;
   auto linked = [&] {
      copyLink.reset();
      ownerLink.reset();
      int fds[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      ownerLink.emplace(fds[0]);
      copyLink.emplace(fds[1]);
      ownerLink->publish(Inventory::modularSystemFactory(Zef::Name("sys")), log::Access::readOnly);
   };
   auto cards = [&] {
      system = Inventory::modularSystemFactory(Zef::Name("sys"));
      system->cardIs(1);
      system->cardIs(2);
      generic = generictest::wrap(system.ptr());
      changes = system->changeCount();
   };
   auto card = [](std::uint32_t slot) { return Zef::valueOf(Inventory::SlotId(slot), false); };
   using Op = Zef::GenericIf::AttributeOp;
   Zef::AttributeId const cardId = ModularSystem::Attr::card.id;
   std::vector<Operation> const operations = {
       {"orphans that nothing names, counted as they arrive",
        [&] {
           copy.reset();
           owner.reset();
           owner.emplace(log::Session::Side::owner);
           copy.emplace(log::Session::Side::copy);
           owner->publish(Inventory::modularSystemFactory(Zef::Name("sys")), log::Access::readWrite);
           copy->mount();
           exchange(*owner, *copy);
        },
        [&] {
           try {
              owner->received(firstOrphans.data(), firstOrphans.size());
           } catch (log::ProtocolException const&) {  // a failure met in a reactor, told by this call
           }
        },
        [&](bool) {
           if (owner->closed()) {
              EXPECT_EQ(owner->error(), outOfMemory);
              return;
           }
           // Every orphan counted: the bound is met exactly.
           owner->received(upToTheBound.data(), upToTheBound.size());
           ASSERT_FALSE(owner->closed()) << owner->error();
           EXPECT_THROW(owner->received(oneMore.data(), oneMore.size()), log::ProtocolException);
           EXPECT_EQ(owner->error(), "more unnamed orphans than the protocol allows");
        }},
       {"mounting a session",
        [&] {
           copy.reset();
           owner.reset();
           owner.emplace(log::Session::Side::owner);
           copy.emplace(log::Session::Side::copy);
           owner->publish(Inventory::modularSystemFactory(Zef::Name("sys")), log::Access::readOnly);
        },
        [&] { copy->mount(); },
        [&](bool threw) {
           if (threw) {
              EXPECT_EQ(copy->pendingSize(), 0u) << "a greeting half written";
              copy->mount();
           }
           exchange(*owner, *copy);
           EXPECT_TRUE(copy->synced()) << copy->error() << " / " << owner->error();
        }},
       {"mounting a link", linked, [&] { copyLink->mount(); },
        [&](bool threw) {
           // A mount that failed before it changed anything can be tried
           // again; one that failed later closed the link with its reason.
           if (threw && copyLink->isOpen()) copyLink->mount();
           if (threw && !copyLink->isOpen()) {
              EXPECT_EQ(copyLink->error(), outOfMemory);
              for (int i = 0; i < 100 && ownerLink->isOpen(); ++i) ownerLink->pump();
              EXPECT_EQ(ownerLink->error(), "the peer closed the link");
              return;
           }
           settle(*ownerLink, *copyLink);
           EXPECT_TRUE(copyLink->synced()) << copyLink->error() << " / " << ownerLink->error();
        }},
       {"a generic find-or-create of a new card", cards,
        [&] {
           generic->attributeOp({cardId, Op::opSet}, nullptr, generictest::list(card(9)));
        },
        [&](bool threw) {
           EXPECT_EQ(system->card(9) != nullptr, !threw);
           if (threw) {
              EXPECT_EQ(system->changeCount(), changes);
           }
        }},
       {"a generic delete of a card", cards,
        [&] {
           generic->attributeOp({cardId, Op::opDel}, card(2), nullptr);
        },
        [&](bool threw) {
           EXPECT_EQ(system->card(2) != nullptr, threw);
           if (threw) {
              EXPECT_EQ(system->changeCount(), changes);
           }
        }},
       {"closing a copy in the middle of a transfer",
        [&] {
           closing.reset();
           closing.emplace();
        },
        [&] { closing->copy.close(); },
        [&](bool threw) {
           EXPECT_FALSE(threw);
           EXPECT_TRUE(closing->copy.closed());
           EXPECT_FALSE(closing->copied->alive()) << "the copy of the connector outlived its session";
        }},
   };
   for (Operation const& op : operations) {
      SCOPED_TRACE(op.name);
      failEachAllocation(
          [&] {
             int const failAt = std::exchange(failIn, 0);
             op.stage();
             failIn = failAt;
             op.run();
          },
          [&](bool, bool threw) { op.check(threw); });
   }
}

}  // namespace
}  // namespace MirrorTest
