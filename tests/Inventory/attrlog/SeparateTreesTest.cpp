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

#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/TreePrinter.h>
#include <Zef/type/Type.h>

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

// Runs work(t) on every thread at once; answers what each thread answered.
template <class Work>
std::vector<std::string> onEveryThread(Work work) {
   std::vector<std::string> results(threadCount);
   std::vector<std::thread> pool;
   std::atomic<int> ready{0};
   for (int t = 0; t < threadCount; ++t) {
      pool.emplace_back([&, t] {
         ready.fetch_add(1);
         while (ready.load() < threadCount) std::this_thread::yield();
         results[static_cast<std::size_t>(t)] = work(t);
      });
   }
   for (auto& thread : pool) thread.join();
   return results;
}

constexpr int descriptorRounds = 2000;

// The counts of a descriptor and of what it holds: the reference counts of the
// descriptor, its base, its attribute node and its attributes, and the two
// access counters.
struct DescriptorCounts {
   std::vector<std::uint32_t> references;
   std::uint32_t typeAccesses;
   std::uint32_t nodeAccesses;
};

DescriptorCounts countsOf(Zef::ZefType const& type) {
   DescriptorCounts c{{type.references(), type.base()->references(), type.type_Attr()->references()},
                      type.accessCount(),
                      type.type_Attr()->accessCount()};
   for (auto const& a : type.attributes()) c.references.push_back(a->references());
   return c;
}

// A program's reads of its tree's descriptors: counted pointers copied, the
// attributes walked by value and found again by name, the non-const accessors,
// and a descriptor that may not have been made yet (the argument list's).
std::string readDescriptors(int) {
   auto system = Inventory::modularSystemFactory(Zef::Name("own"));
   for (int r = 0; r < descriptorRounds; ++r) {
      Zef::Ptr<Zef::ZefType const> type(system->fwkType());
      for (auto const& held : type->attributes()) {
         Zef::Ptr<Zef::ZefAttr> const a = held;  // a copy, as a program keeps one
         Zef::Ptr<Zef::ZefAttr const> const found = type->type_Attr()->attr(a->name());
         if (found != a) return "attribute " + a->name().stdString() + " not found by name";
      }
      Zef::Ptr<Zef::ZefType> const own(Inventory::ModularSystem::_fwkType());
      Zef::Ptr<Zef::ZefType> const base(own->base());
      if (base.ptr() != Zef::Entity::_fwkType()) return "wrong base";
      if (own->accessCount() == 0) return "no access counted";  // read while other threads count
      if (!own->type_Attr()->attr(Zef::Name("chassis"))) return "no chassis attribute";
      if (Zef::GenericIf::List_::listIs()->type() != Zef::GenericIf::List_::_fwkType())
         return "argument lists of two types";
   }
   return "";
}

TEST(SeparateTrees, DescriptorsAreReadByEveryThreadWithoutLosingACount) {
   ASSERT_FALSE(Zef::VFPtrInterface::enableThreadSafePointers);
   Zef::ZefType const& type = *Inventory::ModularSystem::_fwkType();
   DescriptorCounts const before = countsOf(type);
   std::vector<std::string> const results = onEveryThread(readDescriptors);
   for (int t = 0; t < threadCount; ++t) EXPECT_EQ(results[static_cast<std::size_t>(t)], "") << t;
   DescriptorCounts const after = countsOf(type);
   EXPECT_EQ(after.references, before.references);
   std::uint32_t const reads = threadCount * descriptorRounds;
   EXPECT_EQ(after.typeAccesses - before.typeAccesses, 2 * reads);  // base() and type_Attr()
   auto const lookUps = static_cast<std::uint32_t>(type.attributes().size() + 1);
   EXPECT_EQ(after.nodeAccesses - before.nodeAccesses, 2 * lookUps * reads);  // two per look-up
}

TEST(SeparateTrees, ThreadsWithTheirOwnTreesNeedNoThreadSafePointers) {
   ASSERT_FALSE(Zef::VFPtrInterface::enableThreadSafePointers);
   std::vector<std::string> const results = onEveryThread(ownTree);
   for (int t = 0; t < threadCount; ++t) EXPECT_EQ(results[static_cast<std::size_t>(t)], "") << t;
}

}  // namespace
}  // namespace MirrorTest
