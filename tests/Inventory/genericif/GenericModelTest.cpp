// Generic writes on the model: who hears them, what is refused and why, and
// the per-type rules that the schema walk does not show.

#include <gtest/gtest.h>

#include <Inventory/model/CardConnectorNum.h>
#include <Inventory/model/PlaneConnectorId.h>
#include <Zef/core/Exception.h>

#include "Tree.h"

namespace {

using namespace generictest;
using namespace Inventory;

template <class T>
Zef::Ptr<GenericIf> val(T const& x) {
   return Zef::valueOf(x, false);
}

struct CardLog : Card::NotifieeConst {
   int cardType = 0;
   void onCardType() override { ++cardType; }
};
// onCard reads listener without a null check, so the pointer has to be set before a card is added.
// It is a plain pointer and keeps nothing alive; the test's own log variable does that. The size
// noted there tells how many entries the generic log held at the moment the typed reactor ran.
struct SystemLog : ModularSystem::NotifieeConst {
   std::vector<std::uint32_t> cards;
   Log* listener = nullptr;
   std::size_t listenerHeardBefore = 0;
   void onCard(SlotId s) override {
      cards.push_back(s.value());
      listenerHeardBefore = listener->heard.size();
   }
};
template <class R, class E>
void attach(R& r, E const& e) {
   r.isRegisteredNotifieeIs(true);
   r.notifierIs(Zef::Ptr<Zef::PtrInterface const>(&e));
}

// One log serves both wrappers, so its entries show the order across card and system. When the
// typed onCard runs, the log holds just "517", hence the expected count of 1; "259:3" comes after
// that, yet is present once attributeOp has returned.
TEST(GenericModel, AWriteIsHeardByTypedReactorsAndThenByListenersBeforeItAnswers) {
   Tree tree;
   auto typedCard = Zef::create<CardLog>();
   auto typedSystem = Zef::create<SystemLog>();
   attach(*typedCard, *tree.card);
   attach(*typedSystem, *tree.system);
   auto log = Zef::create<Log>();
   typedSystem->listener = log.ptr();
   auto card = wrap(tree.card.ptr());
   auto system = wrap(tree.system.ptr());
   card->listenerIs(log);
   system->listenerIs(log);

   card->attributeOp({517, Op::opSet}, nullptr, val(Zef::String8("line")));
   card->attributeOp({517, Op::opSet}, nullptr, val(Zef::String8("line")));  // unchanged: nobody hears
   auto made = system->attributeOp({259, Op::opSet}, nullptr, list(val(SlotId(3))));
   EXPECT_EQ(typedCard->cardType, 1);
   EXPECT_EQ(typedSystem->cards, (std::vector<std::uint32_t>{3}));
   EXPECT_EQ(typedSystem->listenerHeardBefore, 1u);  // the generic adapter stands behind the typed reactor
   EXPECT_EQ(log->heard, (std::vector<std::string>{"517", "259:3"}));
   // voidPtrIs gives an untyped address, so the expected card is first turned into an Entity
   // pointer: the address of a base part can differ from that of the whole object.
   EXPECT_EQ(made->voidPtrIs(Card::_fwkType()), static_cast<Zef::Entity const*>(tree.system->card(3).ptr()));

   // Inherited attributes are relayed by the derived wrapper itself.
   log->heard.clear();
   // These setters are called on the entity itself, not on the wrapper, and the listener still
   // hears them. A keyed attribute adds its key to the entry: deviation "d" gives 387:'d', while
   // the serial number gives a bare 263.
   tree.card->serialNumIs("sn");
   tree.card->deviationIs("d", true);
   EXPECT_EQ(log->heard, (std::vector<std::string>{"263", "387:'d'"}));
   tree.system->validIs(true);  // stored and counted, never announced
   EXPECT_EQ(log->heard.size(), 2u);
}

TEST(GenericModel, DirectoryAndSlotDescriptionBasesAreRelayedToo) {
   Tree tree;
   auto log = Zef::create<Log>();
   auto standby = wrap(tree.standby.ptr());
   auto slot = wrap(tree.cardSlot.ptr());
   standby->listenerIs(log);
   slot->listenerIs(log);
   tree.standby->subdirIs(Zef::Name("a"));
   // Both arguments of the create travel in one list. The log entry is a bare 386 that shows
   // neither of them, unlike 259:'a' for the subdirectory.
   standby->attributeOp({386, Op::opSet}, nullptr,
                        list(val(Zef::Name("g")), val(Hardware::SmbusDeviceId(5))));
   tree.cardSlot->labelIs(4);
   // The value is the slot's own wrapper, so entry 1 refers back to the slot that holds it.
   // Setting and clearing it are each heard as 387:1, so the log alone does not tell them apart;
   // the typed read at the end does.
   slot->attributeOp({387, Op::opSet}, val(std::uint8_t{1}), slot);
   slot->attributeOp({387, Op::opSet}, val(std::uint8_t{1}), nullptr);  // a null target removes the entry
   EXPECT_EQ(log->heard, (std::vector<std::string>{"259:'a'", "386", "260", "387:1", "387:1"}));
   EXPECT_EQ(tree.cardSlot->fanTraySlot(std::uint8_t{1}), nullptr);
}

TEST(GenericModel, RefusalsNameWhatIsWrongAndChangeNothing) {
   Tree tree;
   auto system = wrap(tree.system.ptr());
   auto card = wrap(tree.card.ptr());
   auto readOnly = wrap(tree.card.ptr(), true);
   // text is the whole expected message, compared for equality. target is a plain pointer, so the
   // wrappers have to outlive the table, which they do by being declared before it.
   struct Case {
      char const* what;
      GenericIf* target;
      Op op;
      Zef::Ptr<GenericIf> index, value;
      char const* text;
   };
   // What the message names depends on the cause: the type passed for a wrong value ("U32"), the
   // parameter for a missing argument ("slot"), the attribute for a surplus one ("card"). For a
   // read-only wrapper the const refusal comes first: even id 9999 with code 130 gets that message
   // and not one about the id.
   std::vector<Case> const cases = {
       {"wrong value type", card.ptr(), {517, Op::opSet}, nullptr, val(std::uint32_t{1}), "U32"},
       {"missing value", card.ptr(), {517, Op::opSet}, nullptr, nullptr, "cardType"},
       {"missing argument", system.ptr(), {259, Op::opSet}, nullptr, list(), "slot"},
       {"surplus argument",
        system.ptr(),
        {259, Op::opSet},
        nullptr,
        list(val(SlotId(4)), val(SlotId(5))),
        "card"},
       {"argument not a list",
        system.ptr(),
        {258, Op::opSet},
        nullptr,
        val(Zef::Name("c")),
        "Zef::GenericIf::List_"},
       {"misplaced index", card.ptr(), {517, Op::opGet}, val(Zef::String8("x")), nullptr, "cardType"},
       {"index with a create", system.ptr(), {259, Op::opSet}, val(SlotId(4)), list(val(SlotId(4))), "card"},
       {"missing key", card.ptr(), {516, Op::opSet}, nullptr, val(true), "zef_index"},
       {"unsupported code", system.ptr(), {261, Op::opDel}, nullptr, nullptr, "valid"},
       {"write to a key", card.ptr(), {514, Op::opSet}, nullptr, val(SlotId(2)), "slot"},
       {"equality on an entity", card.ptr(), {518, Op::opEquals}, nullptr, nullptr, "connector"},
       {"read-only, own id",
        readOnly.ptr(),
        {517, Op::opSet},
        nullptr,
        val(Zef::String8("x")),
        "attempting to modify a const instance"},
       {"read-only, inherited id",
        readOnly.ptr(),
        {258, Op::opSet},
        nullptr,
        val(Zef::String8("x")),
        "attempting to modify a const instance"},
       {"read-only, unknown id",
        readOnly.ptr(),
        {9999, 130},
        nullptr,
        nullptr,
        "attempting to modify a const instance"},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      // Both counts are taken afresh for each case, so a stray change is reported under the case
      // that made it.
      std::uint32_t const systemChanges = tree.system->changeCount();
      std::uint32_t const cardChanges = tree.card->changeCount();
      try {
         c.target->attributeOp(c.op, c.index, c.value);
         // ADD_FAILURE does not leave the test, so after a call that was wrongly accepted the
         // checks below and the remaining cases still run.
         ADD_FAILURE() << "no error";
      } catch (Zef::GenericIfException const& e) {
         EXPECT_EQ(e.message().stdString(), c.text);
      }
      EXPECT_EQ(tree.system->changeCount(), systemChanges);
      EXPECT_EQ(tree.card->changeCount(), cardChanges);
      EXPECT_EQ(tree.card->cardType(), "");
      // Slot 4 is what the creating rows ask for; a card there would mean that a refused create
      // had been carried out in part.
      EXPECT_EQ(tree.system->card(4), nullptr);
   }
}

TEST(GenericModel, ReadOnlyWrappersStayReadOnlyThroughTheirBase) {
   Tree tree;
   // Gives attribute 388 an entity to return, so that the constness of the result can be checked
   // through both wrappers below.
   tree.card->componentIs(Zef::Name("comp"), nullptr);
   auto readOnly = wrap(tree.card.ptr(), true);
   auto base = static_cast<Zef::GenericIfEntity&>(*readOnly).baseGenericIf();
   ASSERT_NE(base, nullptr);
   EXPECT_TRUE(base->isConst());
   EXPECT_EQ(base->type(), FruBase::_fwkType());
   EXPECT_TRUE(readOnly->attributeOp({388, Op::opGet}, nullptr, nullptr)->isConst());
   EXPECT_TRUE(base->attributeOp({388, Op::opGet}, nullptr, nullptr)->isConst());
   // The base wrapper is a second way to the same card, so it has to refuse the delete as the
   // derived one would.
   EXPECT_THROW(base->attributeOp({388, Op::opDel}, nullptr, nullptr), Zef::GenericIfConstException);
   EXPECT_EQ(readOnly->voidPtrIs(FruBase::_fwkType()), static_cast<Zef::Entity const*>(tree.card.ptr()));
   try {
      readOnly->voidPtrIs(Chassis::_fwkType());
      FAIL();
   } catch (Zef::GenericIfTypeException const& e) {
      // The message names the type that is wrapped, Card, and not the Chassis that was asked for.
      EXPECT_EQ(e.message().stdString(), "Card");
   }
}

TEST(GenericModel, ADerivedPlaneConnectorWrapperRelaysOnceAndMovesCleanly) {
   Tree tree;
   auto log = Zef::create<Log>();
   // The tree may already have reactors on this connector, so the later checks compare with this
   // count and not with zero.
   std::uint32_t const before = tree.endpoint->reactorCount();
   auto w = wrap(tree.endpoint.ptr());
   w->listenerIs(log);
   // A single reactor covers the wrapper although the connector's type is a derived one. A second
   // would make one change to the endpoint show up twice in the log.
   EXPECT_EQ(tree.endpoint->reactorCount(), before + 1);
   tree.endpoint->endpointIs(7);
   EXPECT_EQ(log->heard, (std::vector<std::string>{"386:7"}));
   EXPECT_EQ(str(w->attributeOp({258, Op::opGet}, nullptr, nullptr)), str(val(PlaneConnectorId(2, 1))));

   auto other = tree.cardplane->endpointConnectorIs({5, 5});
   // Moving the wrapper has to take its reactor off the old connector, which the count checks,
   // before that connector is removed. The listener stays with the wrapper, so the change on the
   // new connector arrives in the same log.
   static_cast<Zef::GenericIfEntity&>(*w).notifierIs(other.ptr());
   EXPECT_EQ(tree.endpoint->reactorCount(), before);
   tree.cardplane->endpointConnectorDel({2, 1});
   tree.endpoint = nullptr;  // the old connector goes; the wrapper no longer refers to it
   other->endpointIs(8);
   EXPECT_EQ(log->heard.back(), "386:8");
   w = nullptr;
   EXPECT_EQ(other->reactorCount(), 0u);
}

TEST(GenericModel, ArgumentListsMakeValuesAndUnattachedEntities) {
   auto card = Card::_fwkType()->genericIf(list(val(SlotId(7))).ptr(), true);
   EXPECT_FALSE(card->isConst());
   // The untyped pointer stands for the Entity part, so it goes back to Entity first and then down
   // to Card. A direct cast to Card could give a wrong address. made owns nothing; the wrapper
   // stays in scope while it is used.
   auto const* made =
       static_cast<Card const*>(static_cast<Zef::Entity const*>(card->voidPtrIs(Card::_fwkType())));
   EXPECT_EQ(made->slot().value(), 7u);
   EXPECT_EQ(made->parent(), nullptr);
   auto system = ModularSystem::_fwkType()->genericIf(list(val(Zef::Name("s"))).ptr(), false);
   EXPECT_EQ(str(system->attributeOp({130, Op::opGet}, nullptr, nullptr)), "'s'");

   // Returns the refusal's message, or "made" if the call succeeds, so that an unexpected success
   // shows up as a plain mismatch. It catches Zef::Exception, a wider net than the
   // GenericIfException used in the table test.
   auto refused = [](Zef::ZefType* t, Zef::Ptr<GenericIf> const& args) -> std::string {
      try {
         t->genericIf(args.ptr(), false);
      } catch (Zef::Exception const& e) {
         return e.message().stdString();
      }
      return "made";
   };
   auto num = [](std::uint32_t n) { return val(n); };
   EXPECT_EQ(refused(Card::_fwkType(), list()), "slot");
   EXPECT_EQ(refused(Card::_fwkType(), list(val(SlotId(1)), val(SlotId(2)))), "Card");
   EXPECT_EQ(refused(ModularSystem::_fwkType(), list()), "name");
   EXPECT_EQ(refused(CardConnectorNum::_fwkType(), list(num(101))),
             "CardConnectorNum::value < CardConnectorNum::min or > CardConnectorNum::max not allowed");
   EXPECT_EQ(refused(CardConnectorNum::_fwkType(), list(num(0), num(5))), "CardConnectorNum");
   EXPECT_EQ(refused(PlaneConnectorId::_fwkType(), list(val(SlotId(1)))), "connectorNum");
   // The lone argument has the wrong type for the first place, and that is reported before the
   // missing second one: the message is the type passed, where the line above, with a fitting
   // slot, names connectorNum.
   EXPECT_EQ(refused(PlaneConnectorId::_fwkType(), list(val(CardConnectorNum(1)))), "CardConnectorNum");
   // An empty list is accepted here and gives the value 1, whereas Card and ModularSystem refuse
   // one by naming the missing argument.
   EXPECT_EQ(str(CardConnectorNum::_fwkType()->genericIf(list().ptr(), false)), "1");
   EXPECT_EQ(str(PlaneConnectorId::_fwkType()->genericIf(list(val(SlotId(3)), val(CardConnectorNum(4))).ptr(),
                                                         false)),
             "Value('Inventory::PlaneConnectorId', ** {'slotId': 3, 'connectorNum': 4})");
}

}  // namespace
