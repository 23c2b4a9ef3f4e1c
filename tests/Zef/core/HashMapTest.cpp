#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <Zef/core/HashMap.h>
#include <Zef/entity/Attribute.h>
#include "Zef/core/FailingNew.h"

namespace {

using Record = Zef::ValueRecord<std::uint32_t, int>;
using Map = Zef::HashMap<Record, std::uint32_t>;

void insert(Map& m, std::uint32_t k) { m.insert(Zef::create<Record>(k, int(k)).ptr()); }

std::vector<std::uint32_t> keys(Map const& m) {
   std::vector<std::uint32_t> out;
   for (auto& r : m) out.push_back(r.key());
   return out;
}

TEST(BitReverse, ReversesAllBits) {
   EXPECT_EQ(Zef::bitReverse(0), 0u);
   EXPECT_EQ(Zef::bitReverse(1), 0x80000000u);
   EXPECT_EQ(Zef::bitReverse(2), 0x40000000u);
   EXPECT_EQ(Zef::bitReverse(0x80000000u), 1u);
   for (std::uint32_t x : {0x12345678u, 0xdeadbeefu, 7u}) EXPECT_EQ(Zef::bitReverse(Zef::bitReverse(x)), x);
}

TEST(HashMap, LookUpFindsEveryMemberAndNothingElse) {
   Map m;
   for (std::uint32_t k = 1; k <= 1000; ++k) insert(m, k * 7);
   EXPECT_EQ(m.size(), 1000u);
   for (std::uint32_t k = 1; k <= 1000; ++k) {
      ASSERT_NE(m[k * 7], nullptr);
      EXPECT_EQ(m[k * 7]->key(), k * 7);
      EXPECT_EQ(m[k * 7 + 1], nullptr);
   }
}

// The order is that of the finished hashes, so it does not depend on the
// table's size or on the order of insertion.
TEST(HashMap, IterationOrderIndependentOfHistory) {
   std::vector<std::uint32_t> ks(300);
   for (std::uint32_t i = 0; i < ks.size(); ++i) ks[i] = i + 1;
   Map a;
   for (auto k : ks) insert(a, k);
   std::shuffle(ks.begin(), ks.end(), std::mt19937(7));
   Map b;
   for (auto k : ks) insert(b, k);
   for (std::uint32_t k = 1000; k < 2000; ++k) insert(b, k);
   for (std::uint32_t k = 1000; k < 2000; ++k) b.remove(b[k]);
   EXPECT_EQ(keys(a), keys(b));
   // Slot-like keys 1..4 come in the order of their reversed bits: 4, 2, 1, 3.
   Map small;
   for (std::uint32_t k : {1u, 2u, 3u, 4u}) insert(small, k);
   EXPECT_EQ(keys(small), (std::vector<std::uint32_t>{4, 2, 1, 3}));
}

// A walk visits every member that stays in the map exactly once while others
// are inserted and removed and the table grows.
TEST(HashMap, WalkSurvivesInsertsRemovalsAndGrowth) {
   Map m;
   for (std::uint32_t k = 1; k <= 64; ++k) insert(m, k);
   std::mt19937 rng(42);
   std::multiset<std::uint32_t> visited;
   std::set<std::uint32_t> removed;
   std::uint32_t next = 10000;
   for (auto it = m.iterator(); it; it.advance()) {
      std::uint32_t const here = it->key();
      visited.insert(here);
      for (int i = 0; i < 8; ++i) insert(m, next++);
      // Remove the current member and a random original one.
      if (here <= 64 && rng() % 3 == 0) {
         m.remove(it.ptr());
         removed.insert(here);
      }
      std::uint32_t victim = 1 + rng() % 64;
      if (victim != here && m[victim]) {
         m.remove(m[victim]);
         removed.insert(victim);
      }
   }
   for (std::uint32_t k = 1; k <= 64; ++k) {
      if (removed.count(k) && !visited.count(k)) continue;  // removed before the walk got there
      EXPECT_EQ(visited.count(k), 1u) << k;
   }
   for (auto k : visited) EXPECT_EQ(visited.count(k), 1u) << k;
}

TEST(HashMap, StartAtAbsentKeyGivesItsSuccessor) {
   Map m;
   for (std::uint32_t k : {1u, 2u, 3u, 4u, 5u, 6u}) insert(m, k);
   std::vector<std::uint32_t> all = keys(m);
   for (std::size_t i = 0; i < all.size(); ++i) {
      std::uint32_t k = all[i];
      m.remove(m[k]);
      auto it = m.iterator(k);
      if (i + 1 < all.size()) {
         ASSERT_TRUE(it);
         EXPECT_EQ(it->key(), all[i + 1]);
      } else {
         EXPECT_FALSE(it);
      }
      insert(m, k);
   }
}

TEST(HashMap, ExhaustedIteratorStaysAtItsEnd) {
   Map m;
   insert(m, 1);
   auto it = m.iterator();
   it.advance();
   EXPECT_FALSE(it);
   it.advance();
   EXPECT_FALSE(it);
   Map::Iterator none;
   none.advance();
   EXPECT_FALSE(none);
}

TEST(HashMap, RemovedMemberStaysAliveWhileHeld) {
   Map m;
   insert(m, 9);
   Zef::Ptr<Record> held(m[9]);
   EXPECT_TRUE(m.remove(held.ptr()));
   EXPECT_FALSE(m.remove(held.ptr()));
   EXPECT_EQ(held->references(), 1u);
   EXPECT_EQ(held->value(), 9);
}

TEST(HashMap, StringKeysAreComparedByText) {
   using SRecord = Zef::ValueRecord<Zef::String8, bool>;
   Zef::HashMap<SRecord, Zef::String8> m;
   m.insert(Zef::create<SRecord>(Zef::String8("alpha"), true).ptr());
   m.insert(Zef::create<SRecord>(Zef::String8("beta"), false).ptr());
   EXPECT_NE(m[Zef::String8("alpha")], nullptr);
   EXPECT_EQ(m[Zef::String8("alph")], nullptr);
   EXPECT_EQ(m[Zef::String8("")], nullptr);
}

// Destroying a long map releases its members in a loop.
TEST(HashMap, ManyMembersAreReleased) {
   Zef::Ptr<Record> witness = Zef::create<Record>(0u, 0);
   {
      Map m;
      m.insert(witness.ptr());
      for (std::uint32_t k = 1; k < 100000; ++k) insert(m, k);
      EXPECT_EQ(witness->references(), 2u);
   }
   EXPECT_EQ(witness->references(), 1u);
}

}  // namespace

// Growing a map takes one allocation: failing it leaves the map as it was
// and nothing behind (the leak sanitizer sees the rest), and the next insert
// grows it as usual.
TEST(HashMap, AGrowthThatCannotAllocateLeavesTheMapAsItWas) {
   Map m;
   for (std::uint32_t k = 1; k <= 16; ++k) insert(m, k);  // full: the next insert grows the map
   std::vector<std::uint32_t> const before = keys(m);
   FailingNew::failEachAllocation(
       [&] {
          auto record = Zef::create<Record>(17u, 17);
          m.insert(record.ptr());
       },
       [&](bool, bool threw) {
          if (threw) {
             EXPECT_EQ(keys(m), before);
             EXPECT_EQ(m[17], nullptr);
             return;
          }
          ASSERT_NE(m[17], nullptr);
          for (std::uint32_t k = 1; k <= 16; ++k) EXPECT_NE(m[k], nullptr) << k;
       });
}
