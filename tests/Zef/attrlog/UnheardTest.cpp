// What a copy records of its writes until its owner is heard to have begun
// them: the marks that make an owner's older value stale, forgotten once
// heard, and bounded however long the owner stays silent.

#include <gtest/gtest.h>

#include <string_view>

#include <Zef/attrlog/Unheard.h>

namespace {

using Zef::NboAttrLog::Unheard;

TEST(Unheard, AWriteIsStaleUntilTheOwnerHasBegunItsLastMessage) {
   // Keys as they travel: a length, then the text.
   constexpr std::string_view k("\0\0\0\1k", 5), j("\0\0\0\1j", 5);
   Unheard u;
   u.wrote(5, 1, {}, 1);  // a whole attribute
   u.wrote(5, 2, k, 2);   // a member
   u.wrote(5, 2, k, 4);   // the same member again
   EXPECT_TRUE(u.whole(5, 1));
   EXPECT_TRUE(u.member(5, 2, k));
   EXPECT_FALSE(u.member(5, 2, j));
   EXPECT_FALSE(u.whole(9, 1));
   u.heard(2);
   EXPECT_FALSE(u.whole(5, 1));
   EXPECT_TRUE(u.member(5, 2, k)) << "its last write is message 4";
   u.heard(4);
   EXPECT_TRUE(u.empty());
   EXPECT_EQ(u.entries(), 0u);
}

TEST(Unheard, AnOwnerThatNeverSaysWhatItHeardCostsOneEntryAMark) {
   Unheard u;
   for (std::uint64_t m = 1; m <= 100000; ++m) u.wrote(5, m % 3, {}, m);
   EXPECT_LE(u.entries(), 2 * 3 + 64 + 3u);
   EXPECT_TRUE(u.whole(5, 0));
   // What survives the compaction is still forgotten in order.
   u.heard(99998);
   EXPECT_FALSE(u.whole(5, 2)) << "written last by message 99998";
   EXPECT_TRUE(u.whole(5, 0));
   EXPECT_TRUE(u.whole(5, 1));
   u.heard(100000);
   EXPECT_TRUE(u.empty());
}

}  // namespace

namespace {

// An entity bound to a new id keeps its marks there until they are heard,
// however they interleave with marks written since.
TEST(Unheard, MarksFollowAnEntityToItsNewIdUntilHeard) {
   constexpr std::string_view k("\0\0\0\1k", 5);
   Zef::NboAttrLog::Unheard u;
   u.wrote(5, 2, k, 3);
   u.wrote(7, 1, {}, 4);
   u.wrote(5, 1, {}, 6);
   u.renamed(5, 9);
   EXPECT_TRUE(u.member(9, 2, k));
   EXPECT_TRUE(u.whole(9, 1));
   u.heard(3);
   EXPECT_FALSE(u.member(9, 2, k));
   EXPECT_TRUE(u.whole(9, 1));
   u.heard(6);
   EXPECT_TRUE(u.empty());
   EXPECT_EQ(u.entries(), 0u);
}

}  // namespace
