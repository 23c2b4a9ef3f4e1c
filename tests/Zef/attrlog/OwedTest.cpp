// What an end owes of a collection past its bound: the whole collection, the
// members it changed that are present, and a record of what the peer may
// hold of it from this end, so that a member of the peer's transfer that the
// end lacks is taken for its own removal only where that can be so.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <Zef/attrlog/Owed.h>

namespace {

using Zef::NboAttrLog::Owed;

constexpr std::size_t row = 3, bound = 4;

// An end whose collection held "a" and "b", and the peer's member "k".
struct Overflowed {
   Owed owed{8};
   std::set<std::string> present{"a", "b"};
   void change(std::string const& key, bool now) {
      if (now) {
         present.insert(key);
      } else {
         present.erase(key);
      }
      if (owed.member(row, key, bound, [&](std::string const& k) { return present.count(k) != 0; }))
         for (std::string const& k : present) owed.held(row, k, true);
   }
   Overflowed() {
      change("c", true);
      change("c", false);  // owed, never sent
      change("b", false);
      for (int i = 0; i < 3; ++i) change("n" + std::to_string(i), true);
   }
};

TEST(Owed, AnOverflowedCollectionTakesForItsRemovalOnlyWhatThePeerMayHoldFromIt) {
   struct Case {
      char const* what;
      void (*before)(Overflowed&);
      char const* key;
      bool removed;
   };
   Case const cases[] = {
       {"a member it held when it overflowed, then removed", [](Overflowed& o) { o.change("a", false); }, "a",
        true},
       {"a member it removed before it overflowed", [](Overflowed&) {}, "b", true},
       {"a member it added and removed before it overflowed", [](Overflowed&) {}, "c", true},
       {"a member the peer added, which it never held", [](Overflowed&) {}, "k", false},
       {"a member it added since, never sent, then removed",
        [](Overflowed& o) {
           o.change("x", true);
           o.change("x", false);
        },
        "x", false},
       {"a member it sent since, then removed",
        [](Overflowed& o) {
           o.change("x", true);
           o.owed.held(row, "x", true);  // written to the peer
           o.change("x", false);
        },
        "x", true},
       {"a member of the peer's it applied, then removed",
        [](Overflowed& o) {
           o.owed.held(row, "k", true);
           o.change("k", false);
        },
        "k", true},
       {"a member the peer removed since", [](Overflowed& o) { o.owed.held(row, "a", false); }, "a", false},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      Overflowed o;
      ASSERT_TRUE(o.owed.overflowed(row));
      c.before(o);
      EXPECT_EQ(o.owed.removed(row, c.key), c.removed);
   }
}

TEST(Owed, PastItsRoomTheRecordTakesEveryMemberItLacksForItsRemoval) {
   Overflowed o;
   for (int i = 0; i < 100; ++i) o.owed.held(row, "p" + std::to_string(i), true);
   EXPECT_TRUE(o.owed.removed(row, "k"));
   // Sent whole, the collection no longer owes anything past its bound.
   o.owed.takeWhole(row);
   EXPECT_FALSE(o.owed.removed(row, "a"));
}

// Its transfer begun, the record goes on for as long as the caller keeps it,
// kept up with what is sent and applied; dropped, every member counts again.
TEST(Owed, TheRecordGoesOnWithTheTransferWhileKept) {
   Overflowed o;
   o.owed.takeWhole(row);
   ASSERT_FALSE(o.owed.overflowed(row));
   EXPECT_TRUE(o.owed.sentRemoved(row, "a"));
   EXPECT_TRUE(o.owed.sentRemoved(row, "c"));
   EXPECT_FALSE(o.owed.sentRemoved(row, "k"));
   o.owed.held(row, "a", false);  // the peer's removal, applied
   o.owed.held(row, "k", true);   // the peer's member, applied
   EXPECT_FALSE(o.owed.sentRemoved(row, "a"));
   EXPECT_TRUE(o.owed.sentRemoved(row, "k"));
   EXPECT_FALSE(o.owed.empty());
   o.owed.keepSent(row, false);
   EXPECT_TRUE(o.owed.sentRemoved(row, "z"));
}

}  // namespace
