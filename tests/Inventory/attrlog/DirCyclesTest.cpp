// Directory trees that name themselves, and directory values at their largest,
// mirrored through a socket pair: every tree a program can build either syncs
// or ends the link with a message, and pump() always returns.

#include "Populated.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

#include <Zef/attrlog/Link.h>

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

// An owner sharing `root` writably and a copy, joined by a socket pair.
struct Sockets {
   std::unique_ptr<log::Link> owner, copy;
   Zef::Ptr<ModularSystem> root;
   explicit Sockets(Zef::Ptr<ModularSystem> r) : root(std::move(r)) {
      int fds[2];
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      owner = std::make_unique<log::Link>(fds[0]);
      copy = std::make_unique<log::Link>(fds[1]);
      owner->publish(root, log::Access::readWrite);
      copy->mount();
   }
   ~Sockets() {
      Zef::Ptr<ModularSystem> const copied = mirrored();
      owner.reset();
      copy.reset();
      clearCycles(*root);
      if (copied) clearCycles(*copied);
   }
   Zef::Ptr<ModularSystem> mirrored() const { return Zef::dynamicPtrCast<ModularSystem>(copy->root()); }
   // Pumps both ends until neither has anything to write, or for at most `rounds`.
   void pump(int rounds = 2000) {
      for (int quiet = 0; rounds-- > 0 && quiet < 3;) {
         owner->pump();
         copy->pump();
         quiet = owner->wantsWrite() || copy->wantsWrite() ? 0 : quiet + 1;
      }
   }
};

// Whether a failure was recorded since `part` failure records.
bool failedSince(int part) {
   ::testing::TestResult const* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
   for (int i = part; i < result->total_part_count(); ++i)
      if (result->GetTestPartResult(i).failed()) return true;
   return false;
}

// Runs `body` in a child process that the alarm ends after `seconds`: a pump
// that never returns fails the test instead of hanging it.
void withinSeconds(unsigned seconds, std::function<void()> const& body) {
   EXPECT_EXIT(
       {
          int const part =
              ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
          ::alarm(seconds);
          body();
          std::fflush(stdout);
          std::_Exit(failedSince(part) ? 1 : 0);
       },
       ::testing::ExitedWithCode(0), "");
}

Zef::Ptr<ModularSystem> twoCards() {
   auto s = modularSystemFactory(Zef::Name("sys"));
   s->cardIs(1);
   s->cardIs(2);
   return s;
}

// The copy holds the owner's tree. A component whose directory could reach
// the peer only after the component itself travels made for no directory;
// every other one is made for the copy of the owner's.
void expectMirrored(ModularSystem const& owner, ModularSystem const& copy) {
   EXPECT_EQ(withoutMadeFor(describe(owner)), withoutMadeFor(describe(copy)));
   for (auto it = copy.cardIter(); it; it.advance()) {
      Zef::Dir const* made = it->component() ? it->component()->globalDir().ptr() : nullptr;
      if (made) {
         EXPECT_EQ(pathOf(made), pathOf(owner.card(it->slot())->component()->globalDir().ptr()));
      }
   }
}

struct CycleCase {
   char const* name;
   std::function<void(ModularSystem&)> make;
};

std::vector<CycleCase> cycles() {
   return {
       {"a component made for itself",
        [](ModularSystem& s) {
           auto c = s.card(1)->componentIs(Zef::Name("comp1"), nullptr);
           c->globalDirIs(c);
        }},
       {"two components made for each other",
        [](ModularSystem& s) {
           auto a = s.card(1)->componentIs(Zef::Name("a"), nullptr);
           auto b = s.card(2)->componentIs(Zef::Name("b"), a.ptr());
           a->globalDirIs(b);
        }},
       {"a component made for its own subdirectory",
        [](ModularSystem& s) {
           auto c = s.card(1)->componentIs(Zef::Name("comp"), nullptr);
           c->globalDirIs(c->subdirIs(Zef::Name("sub")));
        }},
       {"a component made for another's subdirectory that is made for it",
        [](ModularSystem& s) {
           auto a = s.card(1)->componentIs(Zef::Name("a"), nullptr);
           auto b = s.card(2)->componentIs(Zef::Name("b"), a.ptr());
           a->globalDirIs(b->subdirIs(Zef::Name("deep"))->subdirIs(Zef::Name("deeper")));
        }},
       {"directories that point at themselves and their ancestors",
        [](ModularSystem& s) {
           auto c = s.card(1)->componentIs(Zef::Name("comp"), nullptr);
           auto sub = c->subdirIs(Zef::Name("sub"));
           c->entityPtrIs(Zef::Name("self"), c);
           sub->entityPtrIs(Zef::Name("up"), c);
           sub->entityRefIs(Zef::Name("ref up"), Zef::EntityRef(c, true, false));
           c->entityRefIs(Zef::Name("ref down"), Zef::EntityRef(sub, false, true));
           c->globalDirIs(sub);
        }},
   };
}

// Every cyclic tree syncs, whether it was made before the first copy or as a
// change after it, and the link stays open for later changes.
TEST(DirCycles, TreesThatNameThemselvesSyncAndPumpReturns) {
   for (CycleCase const& c : cycles()) {
      for (bool const before : {true, false}) {
         SCOPED_TRACE(std::string(c.name) + (before ? " before the first copy" : " as a change"));
         withinSeconds(10, [&] {
            Sockets s(twoCards());
            if (before) c.make(*s.root);
            s.pump();
            if (!before) {
               c.make(*s.root);
               s.pump();
            }
            ASSERT_TRUE(s.owner->isOpen()) << s.owner->error();
            ASSERT_TRUE(s.copy->isOpen()) << s.copy->error();
            ASSERT_TRUE(s.copy->synced());
            s.root->card(1)->component()->entryIs(Zef::Name("later"), text("still mirrored"));
            s.pump();
            expectMirrored(*s.root, *s.mirrored());
         });
      }
   }
}

// References to directories that left the tree, or were never in one, with
// members below them: each end holds one copy of each directory, and its
// members arrive under it, whichever of them is named first.
TEST(DirReferences, ToDirectoriesOutsideTheTreeArriveWithTheirMembersOnce) {
   struct Case {
      char const* name;
      // Makes the directories at the owner (`copyMade` at the copy, for what
      // the copy made) and answers what the owner's chassis component names,
      // in order.
      std::function<std::vector<Zef::Ptr<Zef::Dir>>(Sockets&, std::vector<Zef::Ptr<Zef::Dir>>& held)> make;
   };
   Case const cases[] = {
       {"a member of a directory in no tree, then the directory",
        [](Sockets&, std::vector<Zef::Ptr<Zef::Dir>>& held) {
           auto loose = Zef::create<Zef::Dir>(Zef::Name("loose"));
           held.push_back(loose);
           return std::vector<Zef::Ptr<Zef::Dir>>{loose->subdirIs(Zef::Name("member")), loose};
        }},
       {"a copy's directory that left the tree, named again by the owner",
        [](Sockets& s, std::vector<Zef::Ptr<Zef::Dir>>& held) {
           auto made = s.mirrored()->card(1)->componentIs(Zef::Name("made"), nullptr);
           made->subdirIs(Zef::Name("member"))->entryIs(Zef::Name("k"), text("v"));
           held.push_back(made);  // the copy keeps its directory alive
           s.pump();
           Zef::Ptr<Zef::Dir> atOwner = s.root->card(1)->component();
           s.root->card(1)->componentDel();
           s.pump();
           return std::vector<Zef::Ptr<Zef::Dir>>{atOwner};
        }},
       {"a member of a copy's directory that left the tree, which nothing else holds",
        [](Sockets& s, std::vector<Zef::Ptr<Zef::Dir>>&) {
           s.mirrored()->card(1)->componentIs(Zef::Name("made"), nullptr)->subdirIs(Zef::Name("member"));
           s.pump();
           Zef::Ptr<Zef::Dir> member = s.root->card(1)->component()->subdir(Zef::Name("member"));
           s.root->card(1)->componentDel();
           s.pump();
           return std::vector<Zef::Ptr<Zef::Dir>>{member};
        }},
       {"a member's member of the copy's making, in the owner's directory that left the tree",
        [](Sockets& s, std::vector<Zef::Ptr<Zef::Dir>>& held) {
           Zef::Ptr<Zef::Dir> const made = s.root->card(1)->componentIs(Zef::Name("made"), nullptr);
           s.pump();
           s.mirrored()->card(1)->component()->subdirIs(Zef::Name("member"))->subdirIs(Zef::Name("inner"));
           s.pump();
           held.push_back(made);  // the owner keeps its directory alive
           Zef::Ptr<Zef::Dir> inner = made->subdir(Zef::Name("member"))->subdir(Zef::Name("inner"));
           s.root->card(1)->componentDel();
           s.pump();
           return std::vector<Zef::Ptr<Zef::Dir>>{inner};
        }},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.name);
      withinSeconds(10, [&] {
         std::vector<Zef::Ptr<Zef::Dir>> held;
         {
            Sockets s(twoCards());
            auto names = s.root->chassisIs(Zef::Name("chassis"))->componentIs(Zef::Name("names"), nullptr);
            s.pump();
            std::vector<Zef::Ptr<Zef::Dir>> const targets = c.make(s, held);
            for (std::size_t i = 0; i < targets.size(); ++i) {
               names->entityPtrIs(Zef::Name("t" + std::to_string(i)), targets[i]);
               s.pump();
            }
            ASSERT_TRUE(s.owner->isOpen()) << s.owner->error();
            ASSERT_TRUE(s.copy->isOpen()) << s.copy->error();
            EXPECT_EQ(describe(*s.root), describe(*s.mirrored()));
            auto copy = s.mirrored()->chassis()->component();
            if (targets.size() == 2) {  // the member arrived once, under its directory
               auto member = Zef::dynamicPtrCast<Zef::Dir>(copy->entityPtr(Zef::Name("t0")));
               auto dir = Zef::dynamicPtrCast<Zef::Dir>(copy->entityPtr(Zef::Name("t1")));
               ASSERT_TRUE(member && dir);
               EXPECT_EQ(dir->subdir(Zef::Name("member")).ptr(), member.ptr());
            }
            names->entityPtrDel(Zef::Name("t0"));
            names->entityPtrDel(Zef::Name("t1"));
         }
      });
   }
}

// A pair of texts too long for one frame, and one that fits alone but not
// after another member of its map in the same frame, travel in the first copy
// and as changes, whatever stands next to them.
TEST(DirValues, TextPairsOfAnySizeTravel) {
   struct Sized {
      char const* name;
      std::size_t first, second, neighbours;
   } const sizes[] = {
       {"a pair longer than a frame", 40000, 30000, 0},
       {"a pair that fills a frame, after one other", 29500, 29500, 1},
       {"a pair that fills a frame, after several others", 29500, 29500, 5},
       {"a pair far longer than a frame, next to others", 300000, 5, 6},
       {"an empty pair next to others", 0, 0, 6},
   };
   for (Sized const& z : sizes) {
      for (bool const before : {true, false}) {
         SCOPED_TRACE(std::string(z.name) + (before ? " in the first copy" : " as a change"));
         withinSeconds(10, [&] {
            Sockets s(twoCards());
            auto comp = s.root->card(1)->componentIs(Zef::Name("comp"), nullptr);
            auto write = [&] {
               for (std::size_t i = 0; i < z.neighbours; ++i) {
                  std::string const key = "n" + std::to_string(i);
                  comp->compatibilityEntryStateIs(Zef::Name(key),
                                                  text(longText(7000, static_cast<char>('a' + i))),
                                                  text(longText(900, static_cast<char>('A' + i))));
               }
               comp->compatibilityEntryStateIs(Zef::Name("big"), text(longText(z.first, 'f')),
                                               text(longText(z.second, 's')));
            };
            if (before) write();
            s.pump();
            if (!before) {
               // Behind a backlog, the changes wait and go out together.
               comp->entryStateIs(Zef::Name("filler"), text(longText(300000, 'x')));
               write();
               s.pump();
            }
            ASSERT_TRUE(s.owner->isOpen()) << s.owner->error();
            ASSERT_TRUE(s.copy->isOpen()) << s.copy->error();
            auto copy = s.mirrored()->card(1)->component();
            ASSERT_TRUE(copy);
            Zef::TextPair const big = copy->compatibilityEntryState(Zef::Name("big"));
            EXPECT_EQ(big.first().length(), z.first);
            EXPECT_EQ(big.second().length(), z.second);
            EXPECT_EQ(describe(*s.root), describe(*s.mirrored()));
         });
      }
   }
}

}  // namespace
