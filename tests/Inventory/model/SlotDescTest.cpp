/*
 * Checks how card and fan-tray slot descriptions store values, count changes and tell their
 * reactors. Recorder reactors append one string per notification to a log that the test owns, so a
 * test makes some changes and then compares the whole log. attach ties a recorder to a
 * description, and the fixture does this once for every card-slot test. Recorders only ever
 * append, so a test clears the log before each step that it wants to judge alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/FanTraySlotDesc.h>

namespace Inventory {
namespace {

using Log = std::vector<std::string>;

// Borrows the log, which must outlive the recorder. Setting throws makes every handler that goes
// through add fail.
struct CardSlotRecorder : CardSlotDesc::NotifieeConst {
   explicit CardSlotRecorder(Log* log) : log_(log) {}
   void onLabel() override { add("label"); }
   void onLogicalSlotId() override { add("logicalSlotId"); }
   // std::to_string promotes the 8-bit key to int, so key 255 is logged as the digits 255 and not
   // as a character.
   void onFanTraySlot(std::uint8_t k) override { add("fanTraySlot " + std::to_string(k)); }
   void onPtpTimeSyncDelayOffset() override { add("ptpTimeSyncDelayOffset"); }
   // Writes to the log directly instead of through add, so reporting a failure does not throw
   // again while throws is set.
   void onNotificationException(Zef::AttributeId id) override {
      log_->push_back("exception " + std::to_string(id));
   }
   // The event is stored before the throw, so a failing handler still leaves its own entry ahead
   // of the exception entry.
   void add(std::string event) {
      log_->push_back(std::move(event));
      if (throws) throw std::runtime_error("reactor failed");
   }
   Log* log_;
   bool throws = false;
};

struct FanTraySlotRecorder : FanTraySlotDesc::NotifieeConst {
   explicit FanTraySlotRecorder(Log* log) : log_(log) {}
   void onFabricSlotLabel() override {
      log_->push_back("fabricSlotLabel");
      if (throws) throw std::runtime_error("reactor failed");
   }
   void onNotificationException(Zef::AttributeId id) override {
      log_->push_back("exception " + std::to_string(id));
   }
   Log* log_;
   bool throws = false;
};

// A reactor of the plain slot-description interface: it shares the list.
struct SlotRecorder : SlotDesc::NotifieeConst {
   // The "slot" prefix tells these entries apart from those of a more specific recorder writing to
   // the same log.
   explicit SlotRecorder(Log* log) : log_(log) {}
   void onLabel() override { log_->push_back("slot label"); }
   void onNotificationException(Zef::AttributeId id) override {
      log_->push_back("slot exception " + std::to_string(id));
   }
   Log* log_;
};

template <class R>
Zef::Ptr<R> attach(Zef::Entity& e, Log* log) {
   auto r = Zef::create<R>(log);
   r->isRegisteredNotifieeIs(true);
   // Passing the entity as a general pointer leaves the class check to run time, which lets a test
   // try a reactor of the wrong class.
   r->notifierIs(Zef::Ptr<Zef::PtrInterface const>(&e));
   // With a counted reference the reactor would keep the description alive, and setting desc to
   // null could not destroy it.
   r->isWeakReferenceIs(true);
   return r;
}

class CardSlotDescTest : public ::testing::Test {
protected:
   // Declared first because the reactor's initializer takes its address, and because members are
   // destroyed in reverse order, so the log goes last.
   Log log;
   Zef::Ptr<CardSlotDesc> desc = Zef::create<CardSlotDesc>(SlotId(7));
   Zef::Ptr<CardSlotRecorder> reactor = attach<CardSlotRecorder>(*desc, &log);
   // t and u start with one reference each, the fixture's own; the reference counts in the tests
   // build on that.
   Zef::Ptr<SlotDesc> t = Zef::create<SlotDesc>(SlotId(20));
   Zef::Ptr<SlotDesc> u = Zef::create<SlotDesc>(SlotId(21));
};

TEST_F(CardSlotDescTest, NewDescriptionDefaultsAndSettersAnnounceRealChanges) {
   EXPECT_EQ(desc->id(), SlotId(7));
   EXPECT_EQ(desc->logicalSlotId(), SlotId(7));
   EXPECT_EQ(desc->ptpTimeSyncDelayOffset(), 0);
   EXPECT_FALSE(desc->fanTraySlotIter());
   // These are the values already held: the logical slot id starts out equal to the id, 7, and the
   // offset at 0.
   desc->logicalSlotIdIs(7);
   desc->ptpTimeSyncDelayOffsetIs(0);
   EXPECT_EQ(desc->changeCount(), 0u);
   EXPECT_TRUE(log.empty());

   desc->logicalSlotIdIs(9);
   desc->logicalSlotIdIs(9);
   EXPECT_EQ(desc->logicalSlotId(), SlotId(9));
   // Differs from the stored value only in the upper 32 bits: still a change.
   desc->ptpTimeSyncDelayOffsetIs(std::int64_t{1} << 32);
   desc->ptpTimeSyncDelayOffsetIs(std::int64_t{1} << 32);
   EXPECT_EQ(desc->ptpTimeSyncDelayOffset(), std::int64_t{1} << 32);
   desc->ptpTimeSyncDelayOffsetIs(-5);
   // Of the five calls since the last check two are repeats, so 9, 2^32 and -5 make three changes.
   EXPECT_EQ(desc->changeCount(), 3u);
   EXPECT_EQ(log, (Log{"logicalSlotId", "ptpTimeSyncDelayOffset", "ptpTimeSyncDelayOffset"}));
}

TEST_F(CardSlotDescTest, FanTraySlotSetComparesByIdentityAndNullRemoves) {
   struct Step {
      char const* what;
      Zef::Ptr<SlotDesc> value;
      Zef::Ptr<SlotDesc> stored;
      bool announced;
   };
   // The order matters, since each step starts from what the one before left under key 3: "same
   // object again" needs t to be stored already.
   std::vector<Step> steps = {
       {"null for an absent key", nullptr, nullptr, false},
       {"first value", t, t, true},
       {"same object again", t, t, false},
       {"another object", u, u, true},
       {"null for a present key", nullptr, nullptr, true},
   };
   for (auto const& s : steps) {
      SCOPED_TRACE(s.what);
      log.clear();
      std::uint32_t const changes = desc->changeCount();
      desc->fanTraySlotIs(3, s.value);
      EXPECT_EQ(desc->fanTraySlot(3), s.stored);
      EXPECT_EQ(desc->changeCount(), changes + (s.announced ? 1 : 0));
      EXPECT_EQ(log, s.announced ? Log{"fanTraySlot 3"} : Log{});
   }
   // The entries held one reference each and are gone; the descriptions never got a parent.
   steps.clear();
   // The table's own counted copies had to go first, or they would be included here.
   EXPECT_EQ(t->references(), 1u);
   EXPECT_EQ(u->references(), 1u);
   EXPECT_FALSE(t->parent());
}

TEST_F(CardSlotDescTest, FanTraySlotDeleteAnswersTheReferenceAndLeavesItsParent) {
   auto owner = Zef::create<CardSlotDesc>(SlotId(1));
   t->parentIs(owner);
   // 0 and 255 are the two ends of the 8-bit key range.
   desc->fanTraySlotIs(0, t);
   desc->fanTraySlotIs(255, u);
   EXPECT_EQ(desc->fanTraySlot(0), t);
   EXPECT_EQ(desc->fanTraySlot(255), u);
   log.clear();

   std::uint32_t const accesses = desc->accessCount();
   EXPECT_FALSE(desc->fanTraySlotDel(9));
   EXPECT_FALSE(desc->fanTraySlot(9));
   // The delete and the lookup of absent key 9 together add just one access.
   EXPECT_EQ(desc->accessCount(), accesses + 1);
   EXPECT_TRUE(log.empty());

   EXPECT_EQ(desc->fanTraySlotDel(0), t);
   EXPECT_EQ(t->parent(), Zef::Ptr<Zef::Entity>(owner));
   // The reference returned by the delete was a temporary and is gone by now; having a parent adds
   // nothing to the count.
   EXPECT_EQ(t->references(), 1u);
   EXPECT_EQ(log, Log{"fanTraySlot 0"});

   desc->fanTraySlotIs(0, t);
   log.clear();
   desc->fanTraySlotDelAll();
   EXPECT_FALSE(desc->fanTraySlotIter());
   // Sorting keeps the test independent of the order in which the entries are removed.
   std::sort(log.begin(), log.end());
   EXPECT_EQ(log, (Log{"fanTraySlot 0", "fanTraySlot 255"}));
   // owner is local while t lives on in the fixture, so the link is cut before owner goes.
   t->parentIs(nullptr);
}

TEST_F(CardSlotDescTest, DestructionDropsEntriesWithoutAnnouncing) {
   desc->fanTraySlotIs(1, t);
   desc->fanTraySlotIs(2, u);
   desc->fanTraySlotIs(3, u);
   // One reference from the fixture plus one each for keys 2 and 3.
   EXPECT_EQ(u->references(), 3u);
   log.clear();
   desc = nullptr;
   EXPECT_TRUE(log.empty());
   EXPECT_EQ(t->references(), 1u);
   EXPECT_EQ(u->references(), 1u);
}

TEST_F(CardSlotDescTest, PlainSlotReactorIsPassedOverAndOtherClassReactorCannotAttach) {
   // Detaches the fixture's recorder so that the plain one can attach first; the label entries
   // below are expected in that order.
   reactor = nullptr;
   auto plain = attach<SlotRecorder>(*desc, &log);
   reactor = attach<CardSlotRecorder>(*desc, &log);
   desc->logicalSlotIdIs(2);
   desc->fanTraySlotIs(1, t);
   EXPECT_EQ(log, (Log{"logicalSlotId", "fanTraySlot 1"}));
   log.clear();
   desc->labelIs(4);
   EXPECT_EQ(log, (Log{"slot label", "label"}));

   // A fan-tray reactor observes no card slot description at all.
   Log otherLog;
   auto other = attach<FanTraySlotRecorder>(*desc, &otherLog);
   EXPECT_FALSE(other->notifier());
   desc->ptpTimeSyncDelayOffsetIs(1);
   EXPECT_TRUE(otherLog.empty());
}

TEST_F(CardSlotDescTest, ThrowingHandlerGetsItsAttributeId) {
   reactor->throws = true;
   struct Case {
      Zef::AttributeId id;
      std::function<void(CardSlotDesc&)> change;
   };
   // A local copy, because a lambda cannot capture the fixture member t by value directly.
   Zef::Ptr<SlotDesc> value = t;
   std::vector<Case> const cases = {
       {386, [](CardSlotDesc& d) { d.logicalSlotIdIs(2); }},
       {387, [value](CardSlotDesc& d) { d.fanTraySlotIs(1, value); }},
       {388, [](CardSlotDesc& d) { d.ptpTimeSyncDelayOffsetIs(3); }},
   };
   // Each change differs from the fixture's starting state, so each one does reach the throwing
   // handler.
   for (auto const& c : cases) {
      SCOPED_TRACE(c.id);
      log.clear();
      EXPECT_NO_THROW(c.change(*desc));
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[1], "exception " + std::to_string(c.id));
   }
   // The new values stay stored although the handlers threw.
   EXPECT_EQ(desc->logicalSlotId(), SlotId(2));
   EXPECT_EQ(desc->fanTraySlot(1), t);
   EXPECT_EQ(desc->ptpTimeSyncDelayOffset(), 3);
}

TEST(FanTraySlotDesc, FabricSlotLabelIsAnnouncedOnlyOnChangeAndHandlerFailureIsReported) {
   Log log;
   auto desc = Zef::create<FanTraySlotDesc>(SlotId(4));
   auto plain = attach<SlotRecorder>(*desc, &log);
   auto reactor = attach<FanTraySlotRecorder>(*desc, &log);
   EXPECT_EQ(desc->id(), SlotId(4));
   EXPECT_TRUE(desc->fabricSlotLabel().empty());
   desc->fabricSlotLabelIs("");
   EXPECT_EQ(desc->changeCount(), 0u);

   reactor->throws = true;
   EXPECT_NO_THROW(desc->fabricSlotLabelIs("F1"));
   EXPECT_EQ(desc->fabricSlotLabel(), "F1");
   desc->fabricSlotLabelIs("F1");
   EXPECT_EQ(desc->changeCount(), 1u);
   // 386 is also the id of logicalSlotId in the card-slot test, so an id has meaning only together
   // with its class. The repeated "F1" adds no second pair.
   EXPECT_EQ(log, (Log{"fabricSlotLabel", "exception 386"}));
}

}  // namespace
}  // namespace Inventory
