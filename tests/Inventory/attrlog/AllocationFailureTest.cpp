#include <gtest/gtest.h>
#include <sys/socket.h>

#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Inventory/attrlog/Mirror.h"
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

}  // namespace
}  // namespace MirrorTest
