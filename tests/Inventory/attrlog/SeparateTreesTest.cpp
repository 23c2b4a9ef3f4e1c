// Threads that share no entity need no thread-safe pointers: each builds,
// changes, mirrors, prints and drops its own tree while the others do the
// same, with the switch off. What they do share is the library's own
// (descriptors, tables, the empty text), which must never be written by the
// ordinary use of a tree. scripts/tsan.sh runs this under the thread sanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include <Zef/genericif/TreePrinter.h>

#include "Populated.h"

namespace MirrorTest {
namespace {

constexpr int threadCount = 4;
constexpr int rounds = 3;

// Counts the port roles it hears of.
struct RoleCounter : Inventory::ModularSystem::NotifieeConst {
   void onPortRole(Zef::String8) override { ++heard; }
   int heard = 0;
};

// One thread's work: a tree made, observed, changed, mirrored and printed.
std::string ownTree(int t) {
   std::string result;
   for (int r = 0; r < rounds; ++r) {
      Pair<Inventory::ModularSystem> p(populatedSystem(), Access::readWrite);
      p.sync();
      auto counter = Zef::create<RoleCounter>();
      counter->isRegisteredNotifieeIs(true);
      counter->notifierIs(p.mirrored());
      p.root->portRoleIs(text("thread"), text(std::to_string(t)));
      p.root->chassis()->sidIs(text("sid-" + std::to_string(t)));
      p.root->card(2)
          ->daughterCard(Zef::Name("phy"))
          ->seepromIs(Zef::Name("other"), Hardware::SmbusDeviceId(9));
      p.root->cardDel(3);
      p.root->portRoleIs(text(""), Zef::String8());
      p.sync();
      auto copy = p.mirrored();
      if (!copy || describe(*p.root) != describe(*copy)) return "copy differs in round " + std::to_string(r);
      if (counter->heard != 2) return "heard " + std::to_string(counter->heard) + " port roles";
      counter->notifierIs(nullptr);
      // Generic access by name reads the shared descriptors.
      auto generic = Zef::ZefType::genericIfOf(copy.ptr(), true);
      if (generic->attributeId("portRole") == Zef::GenericIf::unknownAttributeId) return "no portRole";
      std::ostringstream printed;
      Zef::printTree(printed, *Zef::ZefType::genericIfOf(copy.ptr(), true));
      if (printed.str().empty()) return "nothing printed";
   }
   return result;
}

TEST(SeparateTrees, ThreadsWithTheirOwnTreesNeedNoThreadSafePointers) {
   ASSERT_FALSE(Zef::VFPtrInterface::enableThreadSafePointers);
   std::vector<std::string> results(threadCount);
   std::vector<std::thread> pool;
   std::atomic<int> ready{0};
   for (int t = 0; t < threadCount; ++t) {
      pool.emplace_back([&, t] {
         ready.fetch_add(1);
         while (ready.load() < threadCount) std::this_thread::yield();
         results[static_cast<std::size_t>(t)] = ownTree(t);
      });
   }
   for (auto& thread : pool) thread.join();
   for (int t = 0; t < threadCount; ++t) EXPECT_EQ(results[static_cast<std::size_t>(t)], "") << t;
}

}  // namespace
}  // namespace MirrorTest
