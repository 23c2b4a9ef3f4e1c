/*
 * Checks what a Chassis stores, counts and announces when its scalars, slot collections, port
 * numbering schemes and cardplane are set, found, replaced and deleted. A recording reactor turns
 * handler calls into text lines in a log, and the tests compare that log, the change counter and
 * the access counter with the expected effect of each call. Log and counters accumulate, so a test
 * clears the log or remembers a counter just before the step it measures. The later tests destroy
 * a chassis under a living reactor, mix reactors of two interfaces on one list, and let handlers
 * throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <Inventory/model/Cardplane.h>
#include <Inventory/model/Chassis.h>

namespace Inventory {
namespace {

using Log = std::vector<std::string>;

// Gives the slot in decimal, so an announcement for slot 7 of the card slots is logged as
// "cardSlot 7".
std::string text(SlotId s) { return std::to_string(s.value()); }

// Records every chassis handler, and optionally throws from each of them.
struct ChassisRecorder : Chassis::NotifieeConst {
   // The log is borrowed, not owned: it must outlive the reactor, which can still be called while
   // the chassis is being destroyed.
   explicit ChassisRecorder(Log* log) : log_(log) {}
   void onDescription() override { add("description"); }
   void onSid() override { add("sid"); }
   void onHwApi() override { add("hwApi"); }
   void onMinAddr() override { add("minAddr"); }
   void onMaxAddr() override { add("maxAddr"); }
   void onSystemMacAddr() override { add("systemMacAddr"); }
   void onCardSlot(SlotId s) override { add("cardSlot " + text(s)); }
   void onPowerSupplySlot(SlotId s) override { add("powerSupplySlot " + text(s)); }
   void onFanTraySlot(SlotId s) override { add("fanTraySlot " + text(s)); }
   void onCardplane() override { add("cardplane"); }
   void onErrDisableOnXcvrOverheat() override { add("errDisableOnXcvrOverheat"); }
   void onMultiplePortNumberingsSupported() override { add("multiplePortNumberingsSupported"); }
   void onSupportedPortNumbering(Zef::Name n) override { add("supportedPortNumbering " + n.stdString()); }
   void onHwEpoch() override { add("hwEpoch"); }
   // Writes to the log directly instead of through add(), which would throw a second time, out of
   // the exception hook itself, while `throws` is set.
   void onNotificationException(Zef::AttributeId id) override {
      log_->push_back("exception " + std::to_string(id));
   }

   // The event is logged before the throw, so a failing handler still leaves its own line,
   // followed by the "exception" line of the hook.
   void add(std::string event) {
      log_->push_back(std::move(event));
      if (throws) throw std::runtime_error("reactor failed");
   }
   Log* log_;
   bool throws = false;
};

// A reactor of the base component interface only: it shares the chassis's list.
struct ComponentRecorder : ComponentBase::NotifieeConst {
   explicit ComponentRecorder(Log* log) : log_(log) {}
   void onDescription() override { log_->push_back("component description"); }
   // An unexpected failure in this reactor would add a line here and so break the exact log
   // comparisons.
   void onNotificationException(Zef::AttributeId id) override {
      log_->push_back("component exception " + std::to_string(id));
   }
   Log* log_;
};

// Creates a reactor and puts it at the end of the entity's list, so the order of attach calls is
// the order in which reactors hear. The caller must keep the returned pointer: the list does not
// keep the reactor alive, and dropping the pointer ends the recording.
template <class R>
Zef::Ptr<R> attach(Zef::Entity& e, Log* log) {
   auto r = Zef::create<R>(log);
   r->isRegisteredNotifieeIs(true);
   r->notifierIs(Zef::Ptr<Zef::PtrInterface const>(&e));
   return r;
}

// The member order matters. The reactor's initializer needs the chassis and the log, and as
// members are destroyed in reverse, the log goes last, after both objects that could still cause a
// write to it.
class ChassisTest : public ::testing::Test {
protected:
   Log log;
   Zef::Ptr<Chassis> chassis = Zef::create<Chassis>(Zef::Name("chassis"));
   Zef::Ptr<ChassisRecorder> reactor = attach<ChassisRecorder>(*chassis, &log);
};

// It has to differ from a default-constructed address, or setting it on a new chassis would be no
// change and announce nothing.
Dovik::EthAddr const someAddr({0, 1, 2, 3, 4, 5});

// The setters compare with the stored value first. Storing the initial values again in eight
// attributes must therefore leave the counter at 0 and the log empty.
TEST_F(ChassisTest, NewChassisIsEmptyAndSettingCurrentValuesChangesNothing) {
   EXPECT_TRUE(chassis->sid().empty());
   EXPECT_TRUE(chassis->hwApi().empty());
   EXPECT_TRUE(chassis->hwEpoch().empty());
   EXPECT_EQ(chassis->minAddr(), Dovik::EthAddr());
   EXPECT_EQ(chassis->maxAddr(), Dovik::EthAddr());
   EXPECT_EQ(chassis->systemMacAddr(), Dovik::EthAddr());
   EXPECT_FALSE(chassis->errDisableOnXcvrOverheat());
   EXPECT_FALSE(chassis->multiplePortNumberingsSupported());
   // An iterator tests false once it has no member to stand on, so a false one straight from the
   // collection means that the collection is empty.
   EXPECT_FALSE(chassis->cardSlotIter());
   EXPECT_FALSE(chassis->powerSupplySlotIter());
   EXPECT_FALSE(chassis->fanTraySlotIter());
   EXPECT_FALSE(chassis->supportedPortNumberingIter());
   EXPECT_FALSE(chassis->cardplane());

   chassis->sidIs("");
   chassis->hwApiIs("");
   chassis->hwEpochIs("");
   chassis->minAddrIs(Dovik::EthAddr());
   chassis->maxAddrIs(Dovik::EthAddr());
   chassis->systemMacAddrIs(Dovik::EthAddr());
   chassis->errDisableOnXcvrOverheatIs(false);
   chassis->multiplePortNumberingsSupportedIs(false);
   EXPECT_EQ(chassis->changeCount(), 0u);
   EXPECT_TRUE(log.empty());
}

TEST_F(ChassisTest, ScalarSetterStoresCountsAndAnnouncesOnlyARealChange) {
   // One row per scalar attribute. `event` is both the trace label and the exact line expected in
   // the log, so it must match the recorder's text.
   struct Case {
      char const* event;
      std::function<void(Chassis&)> set;
      std::function<bool(Chassis const&)> stored;
   };
   std::vector<Case> const cases = {
       {"sid", [](Chassis& c) { c.sidIs("S-1"); }, [](Chassis const& c) { return c.sid() == "S-1"; }},
       {"hwApi", [](Chassis& c) { c.hwApiIs("2.1"); }, [](Chassis const& c) { return c.hwApi() == "2.1"; }},
       {"minAddr", [](Chassis& c) { c.minAddrIs(someAddr); },
        [](Chassis const& c) { return c.minAddr() == someAddr; }},
       {"maxAddr", [](Chassis& c) { c.maxAddrIs(someAddr); },
        [](Chassis const& c) { return c.maxAddr() == someAddr; }},
       {"systemMacAddr", [](Chassis& c) { c.systemMacAddrIs(someAddr); },
        [](Chassis const& c) { return c.systemMacAddr() == someAddr; }},
       {"errDisableOnXcvrOverheat", [](Chassis& c) { c.errDisableOnXcvrOverheatIs(true); },
        [](Chassis const& c) { return c.errDisableOnXcvrOverheat(); }},
       {"multiplePortNumberingsSupported", [](Chassis& c) { c.multiplePortNumberingsSupportedIs(true); },
        [](Chassis const& c) { return c.multiplePortNumberingsSupported(); }},
       {"hwEpoch", [](Chassis& c) { c.hwEpochIs("e7"); },
        [](Chassis const& c) { return c.hwEpoch() == "e7"; }},
   };
   for (auto const& c : cases) {
      SCOPED_TRACE(c.event);
      log.clear();
      // The rows share one chassis and the counter keeps growing, so each row measures from its
      // own starting value.
      std::uint32_t const before = chassis->changeCount();
      c.set(*chassis);
      EXPECT_TRUE(c.stored(*chassis));
      EXPECT_EQ(chassis->changeCount(), before + 1);
      EXPECT_EQ(log, Log{c.event});
      // The same value again is no change: the counter stays at before + 1 and the log keeps its
      // single line.
      c.set(*chassis);
      EXPECT_EQ(chassis->changeCount(), before + 1);
      EXPECT_EQ(log, Log{c.event});
   }
}

// Wraps the calls of one slot collection so that a single check can serve collections with
// different member types. `name` must equal the recorder's event prefix, and `id` is the attribute
// id that members must report as their parentAttrId.
template <class M>
struct SlotOps {
   char const* name;
   Zef::AttributeId id;
   std::function<Zef::ValidPtr<M>(Chassis&, SlotId)> is;
   std::function<Zef::Ptr<M>(Chassis&, SlotId)> del;
   std::function<Zef::Ptr<M>(Chassis&, SlotId)> find;
};

// Takes slot 7 through creation, a second find-or-create, lookup, a delete of an absent key and
// its own delete. Relative to the start, the change counter goes +1, +2, +2, +2, +3. The
// collection must not hold slots 7 or 8 beforehand, and it is left without them.
template <class M>
void checkSlotCollection(Chassis& chassis, Log& log, SlotOps<M> const& ops) {
   SCOPED_TRACE(ops.name);
   std::string const event = std::string(ops.name) + " 7";
   log.clear();
   std::uint32_t const changes = chassis.changeCount();

   Zef::Ptr<M> slot = ops.is(chassis, 7);
   EXPECT_EQ(slot->id(), SlotId(7));
   EXPECT_EQ(slot->parent(), Zef::Ptr<Zef::Entity>(&chassis));
   EXPECT_EQ(slot->parentAttrId(), ops.id);
   EXPECT_EQ(chassis.changeCount(), changes + 1);
   EXPECT_EQ(log, Log{event});

   // Found again: the same member, a change counted, nothing announced.
   EXPECT_EQ(ops.is(chassis, 7), slot);
   EXPECT_EQ(chassis.changeCount(), changes + 2);
   EXPECT_EQ(log, Log{event});

   // Only lookups move this counter between here and the end: the two deletes below leave it
   // alone, while the final lookup counts although it finds nothing, which gives +2.
   std::uint32_t const accesses = chassis.accessCount();
   EXPECT_EQ(ops.find(chassis, 7), slot);
   EXPECT_EQ(chassis.accessCount(), accesses + 1);

   EXPECT_FALSE(ops.del(chassis, 8));
   EXPECT_EQ(chassis.changeCount(), changes + 2);
   EXPECT_EQ(log, Log{event});

   // The local pointer keeps the removed member alive, so its cleared parent can still be checked.
   // A removal is announced with the same text as a creation; a handler gets just the slot and has
   // to look it up to tell the two apart.
   EXPECT_EQ(ops.del(chassis, 7), slot);
   EXPECT_FALSE(slot->parent());
   EXPECT_EQ(chassis.changeCount(), changes + 3);
   EXPECT_EQ(log, (Log{event, event}));
   EXPECT_FALSE(ops.find(chassis, 7));
   EXPECT_EQ(chassis.accessCount(), accesses + 2);
}

TEST_F(ChassisTest, SlotCollectionsFindOrCreateLookUpAndDelete) {
   // The member type is spelled out because it cannot be deduced from a braced list of lambdas.
   checkSlotCollection<CardSlotDesc>(*chassis, log,
                                     {"cardSlot", 519, [](Chassis& c, SlotId s) { return c.cardSlotIs(s); },
                                      [](Chassis& c, SlotId s) { return c.cardSlotDel(s); },
                                      [](Chassis& c, SlotId s) { return c.cardSlot(s); }});
   checkSlotCollection<SlotDesc>(
       *chassis, log,
       {"powerSupplySlot", 520, [](Chassis& c, SlotId s) { return c.powerSupplySlotIs(s); },
        [](Chassis& c, SlotId s) { return c.powerSupplySlotDel(s); },
        [](Chassis& c, SlotId s) { return c.powerSupplySlot(s); }});
   checkSlotCollection<FanTraySlotDesc>(
       *chassis, log,
       {"fanTraySlot", 521, [](Chassis& c, SlotId s) { return c.fanTraySlotIs(s); },
        [](Chassis& c, SlotId s) { return c.fanTraySlotDel(s); },
        [](Chassis& c, SlotId s) { return c.fanTraySlot(s); }});
}

TEST_F(ChassisTest, DeleteAllRemovesAndAnnouncesEachMemberOnce) {
   // 1024 is the highest slot accepted; 1025 raises a RangeException.
   for (std::uint32_t s : {1u, 2u, 3u, 1024u}) chassis->cardSlotIs(s);
   log.clear();
   std::uint32_t const changes = chassis->changeCount();
   chassis->cardSlotDelAll();
   EXPECT_FALSE(chassis->cardSlotIter());
   // A delete-all counts once per member, here four times, not once for the whole call.
   EXPECT_EQ(chassis->changeCount(), changes + 4);
   // The order of announcements within a collection is not relied on. Sorting is by text, which
   // puts "cardSlot 1024" before "cardSlot 2".
   std::sort(log.begin(), log.end());
   EXPECT_EQ(log, (Log{"cardSlot 1", "cardSlot 1024", "cardSlot 2", "cardSlot 3"}));

   // A delete at an iterator with no member under it answers null.
   auto end = chassis->cardSlotIter();
   EXPECT_FALSE(chassis->cardSlotDel(end));
}

// This collection is keyed by name but follows the slot collections' rules. The counter reads 1
// after the creation, 2 after finding the scheme again and 3 after its delete; the lookup and the
// delete of "other" do not move it.
TEST_F(ChassisTest, SupportedPortNumberingAnswersTheSchemeAttachedToTheChassis) {
   Zef::Ptr<PortNumberingScheme> scheme = chassis->supportedPortNumberingIs("linear");
   EXPECT_EQ(scheme->name(), Zef::Name("linear"));
   EXPECT_EQ(scheme->parent(), Zef::Ptr<Zef::Entity>(chassis));
   EXPECT_EQ(scheme->parentAttrId(), 525);
   EXPECT_EQ(chassis->changeCount(), 1u);
   EXPECT_EQ(log, Log{"supportedPortNumbering linear"});

   EXPECT_EQ(chassis->supportedPortNumberingIs("linear"), scheme);
   EXPECT_EQ(chassis->supportedPortNumbering("linear"), scheme);
   EXPECT_EQ(chassis->changeCount(), 2u);
   EXPECT_EQ(log.size(), 1u);

   EXPECT_FALSE(chassis->supportedPortNumberingDel("other"));
   EXPECT_EQ(chassis->supportedPortNumberingDel("linear"), scheme);
   EXPECT_FALSE(scheme->parent());
   EXPECT_EQ(chassis->changeCount(), 3u);
   EXPECT_EQ(log, (Log{"supportedPortNumbering linear", "supportedPortNumbering linear"}));
   EXPECT_FALSE(chassis->supportedPortNumbering("linear"));
}

// Unlike supportedPortNumberingIs, this call leaves the counter at 0 and reactors unaware of the
// new member, although the scheme is stored and has its parent.
TEST_F(ChassisTest, NewSupportedPortNumberingStoresAndAttachesWithoutCountingOrAnnouncing) {
   Zef::Ptr<PortNumberingScheme> scheme = chassis->newSupportedPortNumbering("grouped");
   ASSERT_TRUE(scheme);
   EXPECT_EQ(scheme->name(), Zef::Name("grouped"));
   EXPECT_EQ(scheme->parent(), Zef::Ptr<Zef::Entity>(chassis));
   EXPECT_EQ(scheme->parentAttrId(), 525);
   EXPECT_EQ(std::as_const(*chassis).supportedPortNumbering("grouped"), scheme);
   EXPECT_EQ(chassis->changeCount(), 0u);
   EXPECT_TRUE(log.empty());
   // The find-or-create finds it; the chassis' deletion detaches it.
   EXPECT_EQ(chassis->supportedPortNumberingIs("grouped"), scheme);
   EXPECT_TRUE(log.empty());
   EXPECT_EQ(chassis->supportedPortNumberingDel("grouped"), scheme);
   EXPECT_FALSE(scheme->parent());
}

TEST_F(ChassisTest, CardplaneIsKeptByNameAndReplacedOtherwise) {
   Zef::Ptr<Cardplane> first = chassis->cardplaneIs("plane");
   EXPECT_EQ(first->parent(), Zef::Ptr<Zef::Entity>(chassis));
   EXPECT_EQ(first->parentAttrId(), 522);
   EXPECT_EQ(chassis->changeCount(), 1u);
   EXPECT_EQ(log, Log{"cardplane"});

   // An equal name keeps the stored cardplane, which counts as a change (1 to 2) but is not
   // announced.
   EXPECT_EQ(chassis->cardplaneIs("plane"), first);
   EXPECT_EQ(chassis->changeCount(), 2u);
   EXPECT_EQ(log.size(), 1u);

   // A different name replaces the child: the counter moves by two, from 2 to 4, while reactors
   // hear one announcement. The old cardplane loses its parent but lives on through `first`.
   Zef::Ptr<Cardplane> second = chassis->cardplaneIs("other");
   EXPECT_NE(second, first);
   EXPECT_EQ(chassis->cardplane(), second);
   EXPECT_FALSE(first->parent());
   EXPECT_EQ(chassis->changeCount(), 4u);
   EXPECT_EQ(log, (Log{"cardplane", "cardplane"}));

   EXPECT_EQ(chassis->cardplaneDel(), second);
   EXPECT_FALSE(second->parent());
   EXPECT_FALSE(chassis->cardplane());
   EXPECT_EQ(chassis->changeCount(), 5u);
   // With nothing stored the delete answers null, and both the counter (5) and the log (3 lines)
   // stay as they were.
   EXPECT_FALSE(chassis->cardplaneDel());
   EXPECT_EQ(chassis->changeCount(), 5u);
   EXPECT_EQ(log.size(), 3u);
}

// The suite name differs from the fixture's because GoogleTest does not allow TEST and TEST_F to
// share one.
TEST(Chassis, DestructorAnnouncesOnlyTheChildOwningAttributesInIdOrder) {
   Log log;
   auto chassis = Zef::create<Chassis>(Zef::Name("chassis"));
   auto reactor = attach<ChassisRecorder>(*chassis, &log);
   // Without this the reactor would keep the chassis alive, and dropping the last pointer below
   // would destroy nothing.
   reactor->isWeakReferenceIs(true);
   // The scalar is set so that the missing "sid" line at the end means something. The children are
   // then added in descending order of attribute id, 525 down to 519, so the expected ascending
   // order cannot come from insertion order.
   chassis->sidIs("S");
   chassis->supportedPortNumberingIs("linear");
   chassis->cardplaneIs("plane");
   chassis->fanTraySlotIs(4);
   chassis->powerSupplySlotIs(3);
   chassis->cardSlotIs(1);
   chassis->cardSlotIs(2);
   Zef::Ptr<CardSlotDesc> card = chassis->cardSlot(1);
   Zef::Ptr<Cardplane> plane = chassis->cardplane();
   log.clear();

   chassis = nullptr;
   // This has to be an ASSERT, as the sort below needs at least two entries. It sorts just the two
   // card slots, whose mutual order is open; the order between attributes stays under test.
   ASSERT_EQ(log.size(), 6u);
   std::sort(log.begin(), log.begin() + 2);
   EXPECT_EQ(log, (Log{"cardSlot 1", "cardSlot 2", "powerSupplySlot 3", "fanTraySlot 4", "cardplane",
                       "supportedPortNumbering linear"}));
   EXPECT_FALSE(card->parent());
   EXPECT_FALSE(plane->parent());
   // The surviving reactor must answer null here, not a pointer to the destroyed chassis.
   EXPECT_FALSE(reactor->notifier());
}

TEST_F(ChassisTest, ComponentReactorIsPassedOverByChassisAnnouncements) {
   // The fixture's recorder is dropped and attached anew so that the component reactor stands
   // first on the list. Both write to the same log, which makes their order visible.
   reactor = nullptr;
   auto component = attach<ComponentRecorder>(*chassis, &log);
   reactor = attach<ChassisRecorder>(*chassis, &log);

   chassis->sidIs("S");
   chassis->cardSlotIs(5);
   EXPECT_EQ(log, (Log{"sid", "cardSlot 5"}));

   // The base class's own announcement reaches both, in list order.
   log.clear();
   chassis->descriptionIs("a chassis");
   EXPECT_EQ(log, (Log{"component description", "description"}));
}

TEST_F(ChassisTest, ThrowingHandlerGetsItsAttributeIdAndLaterReactorsStillHear) {
   reactor->throws = true;
   Log laterLog;
   // Attached after the throwing reactor, with a log of its own, so it shows whether the
   // announcement goes on past the failure.
   auto later = attach<ChassisRecorder>(*chassis, &laterLog);
   struct Case {
      Zef::AttributeId id;
      std::function<void(Chassis&)> change;
   };
   // Each id is paired with a change that announces that attribute. The ids run from 514 to 526
   // and match the order of the handlers in ChassisRecorder.
   std::vector<Case> const cases = {
       {514, [](Chassis& c) { c.sidIs("S"); }},
       {515, [](Chassis& c) { c.hwApiIs("A"); }},
       {516, [](Chassis& c) { c.minAddrIs(someAddr); }},
       {517, [](Chassis& c) { c.maxAddrIs(someAddr); }},
       {518, [](Chassis& c) { c.systemMacAddrIs(someAddr); }},
       {519, [](Chassis& c) { c.cardSlotIs(1); }},
       {520, [](Chassis& c) { c.powerSupplySlotIs(1); }},
       {521, [](Chassis& c) { c.fanTraySlotIs(1); }},
       {522, [](Chassis& c) { c.cardplaneIs("plane"); }},
       {523, [](Chassis& c) { c.errDisableOnXcvrOverheatIs(true); }},
       {524, [](Chassis& c) { c.multiplePortNumberingsSupportedIs(true); }},
       {525, [](Chassis& c) { c.supportedPortNumberingIs("linear"); }},
       {526, [](Chassis& c) { c.hwEpochIs("E"); }},
   };
   for (auto const& c : cases) {
      SCOPED_TRACE(c.id);
      log.clear();
      laterLog.clear();
      std::uint32_t const changes = chassis->changeCount();
      // The handler's exception must not reach the caller of the setter. For sid, the log becomes
      // "sid", "exception 514", the later log holds "sid" alone, and the change is still stored in
      // the count.
      EXPECT_NO_THROW(c.change(*chassis));
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[1], "exception " + std::to_string(c.id));
      EXPECT_EQ(laterLog, Log{log[0]});
      EXPECT_EQ(chassis->changeCount(), changes + 1);
   }
}

}  // namespace
}  // namespace Inventory
