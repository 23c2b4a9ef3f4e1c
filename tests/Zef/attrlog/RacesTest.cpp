// Who wins when both ends write: one case for every row of the race table,
// each reaching its row through what the session records (a copy's writes,
// what its owner heard, the references that named the peer's entities), so
// that a row that changes, or a record that holds the wrong state, fails here.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <Zef/attrlog/Races.h>

namespace {

using Zef::NboAttrLog::MemberRef;
using Zef::NboAttrLog::Races;
using Held = Races::Held;
using Arrives = Races::Arrives;
using Action = Races::Action;

// The member a case is about: entity 7's row 2, key "k" as it travels.
MemberRef const member{7, 2, std::string("\0\0\0\1k", 5)};
constexpr Zef::NboAttrLog::EntityId target = 9;  // the peer's entity that the member names

struct Case {
   char const* what;
   bool copy;
   Held held;
   Arrives arrives;
   std::function<void(Races&)> before;  // leaves the member in state `held`
   Action expected;
};

void wroteUnheard(Races& r) {
   r.wrote(member.entity, member.row, member.key, 4);
   r.named(target, member, 4);
}
void wroteHeard(Races& r) {
   wroteUnheard(r);
   r.heard(4);
}
void ownerNamed(Races& r) { r.named(target, member, 0); }
void ownerWroteUnread(Races& r) { r.wrote(member.entity, member.row, member.key, 4); }
void ownerWroteRead(Races& r) {
   ownerWroteUnread(r);
   r.heard(4);
}
void nothing(Races&) {}
// This end's entity that the member announced, and what the peer heard of it.
constexpr Zef::NboAttrLog::EntityId child = 11;
void announcedUnheard(Races& r) { r.announced(child, 4); }
void announcedHeard(Races& r) {
   announcedUnheard(r);
   r.heard(4);
}

// What `arrives` makes of the member, asked as the session asks.
Action arrive(Races& r, Arrives arrives, Held held) {
   bool const owed = held == Held::owed;
   switch (arrives) {
      case Arrives::value:
         return r.value(member.entity, member.row, member.key, {.waiting = held == Held::waiting});
      case Arrives::transferred:
         return r.value(member.entity, member.row, member.key,
                        {.waiting = held == Held::waiting,
                         .transferred = true,
                         .owed = owed,
                         .removed = held == Held::removed});
      case Arrives::swept:
         return r.swept(member.entity, member.row, member.key, owed);
      case Arrives::death: {
         Action a = Action::forget;
         for (MemberRef const& m : r.namers(target)) {
            EXPECT_EQ(m, member);
            a = r.death(m);
         }
         return a;
      }
      case Arrives::ownDead:
      case Arrives::gone:
         return Races::decide(Held::nothing, arrives);
      case Arrives::parentDead:
         return r.parentDead(child);
   }
   return Action::apply;
}

std::vector<Case> const cases = {
    {"a value with nothing held", true, Held::nothing, Arrives::value, nothing, Action::apply},
    {"a value over a copy's unheard write", true, Held::unheard, Arrives::value, wroteUnheard,
     Action::passOver},
    {"a value over a copy's heard write", true, Held::nothing, Arrives::value, wroteHeard, Action::apply},
    {"a value over a change still owed", true, Held::owed, Arrives::value, nothing, Action::apply},
    {"a first copy's value over a change waiting for it", true, Held::waiting, Arrives::value, nothing,
     Action::passOver},
    {"a first copy's value over a change waiting for it, the copy's write unheard", true, Held::waiting,
     Arrives::value, wroteUnheard, Action::passOver},
    {"an owner's write the copy had not heard, under the copy's value", false, Held::unread, Arrives::value,
     ownerWroteUnread, Action::apply},
    {"a transfer's member with nothing held", false, Held::nothing, Arrives::transferred, ownerWroteRead,
     Action::apply},
    {"a transfer's member over a copy's unheard write", true, Held::unheard, Arrives::transferred,
     wroteUnheard, Action::passOver},
    {"a copy's transfer's member over an owner's write it had not heard", false, Held::unread,
     Arrives::transferred, ownerWroteUnread, Action::answer},
    {"a transfer's member over a change still owed", false, Held::owed, Arrives::transferred,
     ownerWroteUnread, Action::passOver},
    {"a transfer's member that this end removed past the bound, which the peer may hold from it", false,
     Held::removed, Arrives::transferred, ownerWroteUnread, Action::passOver},
    {"a transfer's member over a change waiting for the first copy", true, Held::waiting,
     Arrives::transferred, nothing, Action::passOver},
    {"a sweep with nothing held", true, Held::nothing, Arrives::swept, nothing, Action::apply},
    {"a copy's sweep of an owner's write it had not heard", false, Held::unread, Arrives::swept,
     ownerWroteUnread, Action::answer},
    {"a sweep over a copy's unheard write", true, Held::unheard, Arrives::swept, wroteUnheard, Action::keep},
    {"a sweep over a change still owed", true, Held::owed, Arrives::swept, nothing, Action::keep},
    {"a death after the owner heard the reference", true, Held::nothing, Arrives::death, wroteHeard,
     Action::forget},
    {"a death before the owner heard the reference", true, Held::unheard, Arrives::death, wroteUnheard,
     Action::sendAgain},
    {"a death of what an owner's reference names", false, Held::named, Arrives::death, ownerNamed,
     Action::sendAgain},
    {"a reference to this end's own dead entity", true, Held::nothing, Arrives::ownDead, nothing,
     Action::passOver},
    {"a reference to something this end let go", true, Held::nothing, Arrives::gone, nothing, Action::answer},
    {"a parent's death after the owner heard the child announced", true, Held::nothing, Arrives::parentDead,
     announcedHeard, Action::forget},
    {"a parent's death before the owner heard the child announced", true, Held::unheard, Arrives::parentDead,
     announcedUnheard, Action::sendAgain},
    {"a parent's death before the copy read the child announced", false, Held::unread, Arrives::parentDead,
     announcedUnheard, Action::sendAgain},
};

TEST(Races, EachRowOfTheTableDecidesItsCase) {
   for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      Races r(c.copy);
      c.before(r);
      EXPECT_EQ(arrive(r, c.arrives, c.held), c.expected);
      EXPECT_EQ(Races::decide(c.held, c.arrives), c.expected) << "the case stands on its row";
   }
}

TEST(Races, EveryRowHasACase) {
   for (Races::Rule const& row : Races::rules) {
      bool found = false;
      for (Case const& c : cases) found |= c.held == row.held && c.arrives == row.arrives;
      EXPECT_TRUE(found) << "row " << int(row.held) << "/" << int(row.arrives);
   }
}

// A copy that sends a reference again after its target's death passes over
// the owner's values of it until it has gone, and while it is unheard after.
TEST(Races, AReferenceSentAgainIsUnheardUntilItGoesAndIsHeard) {
   Races r(true);
   wroteUnheard(r);
   ASSERT_EQ(arrive(r, Arrives::death, Held::nothing), Action::sendAgain);
   r.heard(4);
   EXPECT_EQ(r.value(member.entity, member.row, member.key), Action::passOver) << "not yet sent again";
   r.wrote(member.entity, member.row, member.key, 6);
   EXPECT_EQ(r.value(member.entity, member.row, member.key), Action::passOver);
   r.heard(6);
   EXPECT_EQ(r.value(member.entity, member.row, member.key), Action::apply);
   EXPECT_EQ(r.entries(), 0u);
}

// At an owner, its transfer of a collection stands for the members it
// removed: a member of the copy's transfer that the owner lacks is unread
// while that transfer is, or for the whole of a copy's transfer that began
// before the copy heard it; a member the owner holds is unread only by the
// owner's own write of it, whatever its transfers.
TEST(Races, AnOwnersTransferStandsOnlyForTheMembersItLacks) {
   using Lacks = Races::Lacks;
   struct Row {
      char const* what;
      bool transferHeard;
      Arrives arrives;
      Lacks lacks;
      Action expected;
   };
   std::vector<Row> const rows{
       {"a member it holds, its transfer unread", false, Arrives::transferred, Lacks::no, Action::apply},
       {"a member it lacks, its transfer unread", false, Arrives::transferred, Lacks::yes, Action::answer},
       {"a member it lacks, its transfer heard", true, Arrives::transferred, Lacks::yes, Action::apply},
       {"a member it lacks, its transfer unread when the copy's began", true, Arrives::transferred,
        Lacks::unreadAtBegin, Action::answer},
       {"a member it holds that the copy's transfer leaves out, its transfer unread", false, Arrives::swept,
        Lacks::no, Action::apply},
   };
   for (Row const& row : rows) {
      SCOPED_TRACE(row.what);
      Races r(false);
      r.wrote(member.entity, member.row, {}, 4);
      if (row.transferHeard) r.heard(4);
      Action const a = row.arrives == Arrives::swept ? r.swept(member.entity, member.row, member.key, false)
                                                     : r.value(member.entity, member.row, member.key,
                                                               {.transferred = true, .lacks = row.lacks});
      EXPECT_EQ(a, row.expected);
   }
}

}  // namespace

namespace {

// What a peer can make this end record of its references stays bounded by
// this end's members: a member that names one target after another is kept
// once, and an entity's members go when it is no longer bound.
TEST(Races, TheRecordOfReferencesIsBoundedByTheMembersThatHoldThem) {
   for (bool const copy : {false, true}) {
      SCOPED_TRACE(copy ? "a copy" : "an owner");
      Races r(copy);
      for (std::uint64_t t = 1; t <= 100000; ++t) r.named(1000 + 4 * t, member, copy ? t : 0);
      EXPECT_LE(r.entries(), copy ? 100001u : 1u);
      EXPECT_TRUE(r.namers(1000 + 4).empty()) << "named something else since";
      r.unbound(member.entity);
      EXPECT_TRUE(r.namers(1000 + 4 * 100000).empty());
      r.heard(100000);
      EXPECT_EQ(r.entries(), 0u);
   }
}

}  // namespace

namespace {

// What a death notice does to what the copy of the entity holds: a copy that
// goes out again, or that its program wrote into, keeps it all; one that
// stands apart also lets go of the peer's children, which stand in no parent
// at the peer either.
TEST(Races, ADeathNoticeDropsWhatTheCopyHoldsOnlyOfThePeers) {
   using AtDeath = Races::AtDeath;
   struct Row {
      bool sentAgain, written, inParent;
      AtDeath expected;
   };
   for (Row const& r :
        {Row{true, false, false, AtDeath::keepReferences}, Row{false, true, false, AtDeath::keepReferences},
         Row{true, true, true, AtDeath::keepReferences}, Row{false, false, true, AtDeath::dropReferences},
         Row{false, false, false, AtDeath::dropReferencesAndPeersChildren}}) {
      SCOPED_TRACE(testing::Message() << r.sentAgain << r.written << r.inParent);
      EXPECT_EQ(Races::atDeath(r.sentAgain, r.written, r.inParent), r.expected);
   }
}

// A copy's own child that takes the owner's id owes back only what the
// owner's first copy leaves out and the child holds.
TEST(Races, AChildBoundToTheOwnersIdOwesOnlyATextOrCollectionThatIsNotEmpty) {
   struct Row {
      bool textOrCollection, empty, owes;
   };
   for (Row const& r : {Row{true, false, true}, Row{true, true, false}, Row{false, false, false}}) {
      SCOPED_TRACE(testing::Message() << r.textOrCollection << r.empty);
      EXPECT_EQ(Races::boundChildOwes(r.textOrCollection, r.empty), r.owes);
   }
}

}  // namespace
