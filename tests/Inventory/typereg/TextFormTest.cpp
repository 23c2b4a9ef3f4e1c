#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <Inventory/model/CardConnectorNum.h>
#include <Inventory/model/Cardplane.h>
#include <Inventory/model/ModularSystem.h>
#include <Inventory/model/PlaneConnectorId.h>
#include <Inventory/model/StandbyDomain.h>
#include <Zef/core/Exception.h>
#include <Zef/type/Reference.h>

namespace {

using Inventory::Card;
using Inventory::CardConnectorNum;
using Inventory::PlaneConnectorId;

constexpr char const* connectorRange =
    "CardConnectorNum::value < CardConnectorNum::min or > CardConnectorNum::max not allowed";

// Runs one parse of `text` and answers the RangeException's message ("" when
// none is thrown). A parse, failed or not, leaves nothing behind: the text is
// held exactly as often as before.
std::string parse(Zef::String8 const& text, std::function<void(Zef::String8 const&)> const& parser) {
   std::uint32_t const held = text.textData()->references();
   std::string message;
   try {
      parser(text);
   } catch (Zef::RangeException const& e) {
      EXPECT_TRUE(e.ids().has(Zef::RangeException::id));
      message = e.what();
   }
   EXPECT_EQ(text.textData()->references(), held) << text.stdString();
   return message;
}

template <class T>
std::function<void(Zef::String8 const&)> as() {
   return [](Zef::String8 const& t) { Zef::strepToValue<T>(t); };
}

template <class X>
Zef::String8 refText(Zef::Ptr<X> const& x) {
   return Zef::valueToStrepOfRawPtr(x.ptr());
}

// A reference read back is the entity it was written for, as every type that
// the entity is; reading it takes no lasting reference.
template <class Read, class X>
void expectReadsBack(Zef::Ptr<X> const& x) {
   std::uint32_t const held = x->references();
   Zef::String8 const text = refText(x);
   Zef::Ptr<Read> back = Zef::strepToValue<Zef::Ptr<Read>>(text);
   EXPECT_EQ(back.ptr(), x.ptr()) << text.stdString();
   back = nullptr;
   EXPECT_EQ(x->references(), held);
}

TEST(TextForm, ValuesReadBackFromTheirWrittenForm) {
   for (std::uint32_t n : {1u, 57u, 100u}) {
      CardConnectorNum const num(n);
      EXPECT_EQ(Zef::strepToValue<CardConnectorNum>(Inventory::valueToStrep(num)), num);
   }
   for (PlaneConnectorId const id : {PlaneConnectorId(3, 7), PlaneConnectorId(1024, 100)}) {
      EXPECT_EQ(Zef::strepToValue<PlaneConnectorId>(Inventory::valueToStrep(id)), id);
   }
}

TEST(TextForm, ReferencesReadBackToTheSameEntity) {
   auto system = Inventory::modularSystemFactory(Zef::Name("sys"));
   auto card = system->cardIs(4);
   auto connector = card->connectorIs(2);
   auto plane = system->chassisIs(Zef::Name("ch"))->cardplaneIs(Zef::Name("plane"));
   auto endpoint = plane->endpointConnectorIs({4, 2});
   auto domain = Zef::create<Inventory::StandbyDomain>(Zef::Name("standby"));
   expectReadsBack<Inventory::ModularSystem>(system);
   expectReadsBack<Card>(card);
   expectReadsBack<Inventory::FruBase>(card);
   expectReadsBack<Inventory::CardToPlaneConnector>(connector);
   expectReadsBack<Inventory::Cardplane>(plane);
   expectReadsBack<Inventory::EndpointPlaneConnector>(endpoint);
   expectReadsBack<Inventory::PlaneConnector>(endpoint);
   expectReadsBack<Inventory::StandbyDomain>(domain);
   EXPECT_EQ(refText(card), refText(card));  // the same text every time
   EXPECT_FALSE(Zef::strepToValue<Zef::Ptr<Card>>(Zef::String8("None")));
   EXPECT_FALSE(Zef::strepToValue<Zef::Ptr<Inventory::ModularSystem>>(refText(Zef::Ptr<Card>())));
}

// Whatever the reader leaves unread is refused with its byte column, counted
// from 0, and the whole text; the value or reference read is dropped.
TEST(TextForm, JunkAfterAValueIsRefusedWithItsColumn) {
   auto card = Inventory::cardFactory(9);
   std::uint32_t const held = card->references();
   std::string const ref = refText(card).stdString();
   std::string const id = Inventory::valueToStrep(PlaneConnectorId(3, 7)).stdString();
   struct Case {
      std::string text;
      std::size_t column;
      std::function<void(Zef::String8 const&)> parser;
   };
   Case const cases[] = {
       {"5x", 1, as<CardConnectorNum>()},
       {"42 ", 2, as<CardConnectorNum>()},
       {"7 8", 1, as<CardConnectorNum>()},
       {id + ",", id.size(), as<PlaneConnectorId>()},
       {id + " })", id.size() + 1, as<PlaneConnectorId>()},
       {ref + " x", ref.size(), as<Zef::Ptr<Card>>()},
       {ref + ref, ref.size(), as<Zef::Ptr<Card>>()},
       {"None!", 4, as<Zef::Ptr<Card>>()},
   };
   for (Case const& c : cases) {
      EXPECT_EQ(parse(Zef::String8(c.text), c.parser),
                "junk at column " + std::to_string(c.column) + " deserializing " + c.text);
   }
   EXPECT_EQ(card->references(), held);
}

TEST(TextForm, ReferenceToAnotherTypeIsRefused) {
   auto system = Inventory::modularSystemFactory(Zef::Name("sys"));
   auto card = system->cardIs(1);
   auto plane = system->chassisIs(Zef::Name("ch"))->cardplaneIs(Zef::Name("plane"));
   auto paired = plane->pairedConnectorIs({1, 1});
   std::uint32_t const cardHeld = card->references();
   std::uint32_t const pairedHeld = paired->references();
   EXPECT_NE(parse(refText(card), as<Zef::Ptr<Inventory::Chassis>>()), "");
   EXPECT_NE(parse(refText(card), as<Zef::Ptr<Inventory::ModularSystem>>()), "");
   EXPECT_NE(parse(refText(paired), as<Zef::Ptr<Inventory::EndpointPlaneConnector>>()), "");
   EXPECT_NE(parse(refText(system), as<Zef::Ptr<Inventory::StandbyDomain>>()), "");
   EXPECT_EQ(card->references(), cardHeld);
   EXPECT_EQ(paired->references(), pairedHeld);
}

// A text that outlives its entity never names anything again, not even an
// entity made later.
TEST(TextForm, ReferenceToADeadEntityIsRefused) {
   auto card = Inventory::cardFactory(3);
   Zef::String8 const text = refText(card);
   card = nullptr;
   EXPECT_NE(parse(text, as<Zef::Ptr<Card>>()), "");
   EXPECT_NE(parse(text, as<Zef::Ptr<Zef::Entity>>()), "");
   auto later = Inventory::cardFactory(3);
   EXPECT_FALSE(refText(later) == text);
   EXPECT_NE(parse(text, as<Zef::Ptr<Card>>()), "");
}

TEST(TextForm, HugeAndMalformedNumbersAreRefused) {
   struct Case {
      std::string text;
      std::string part;  // a part of the message, "" for any
      std::function<void(Zef::String8 const&)> parser;
   };
   Case const cases[] = {
       {"4294967297", connectorRange, as<CardConnectorNum>()},
       {"99999999999999999999", "value", as<CardConnectorNum>()},
       {"-99999999999999999999", "value", as<CardConnectorNum>()},
       {"", "value", as<CardConnectorNum>()},
       {"x", "value", as<CardConnectorNum>()},
       {"Value('Inventory::PlaneConnectorId', ** {'slotId': 99999999999999999999})", "slotId",
        as<PlaneConnectorId>()},
       {"Value('Inventory::PlaneConnectorId', ** {'connectorNum': 4294967297})", connectorRange,
        as<PlaneConnectorId>()},
       {"Ref(99999999999999999999)", "", as<Zef::Ptr<Card>>()},
       {"Ref(4294967297)", "", as<Zef::Ptr<Card>>()},
       {"Ref(0)", "", as<Zef::Ptr<Card>>()},
       {"Ref(-1)", "", as<Zef::Ptr<Card>>()},
       {"Ref(", "", as<Zef::Ptr<Card>>()},
       {"", "", as<Zef::Ptr<Card>>()},
   };
   for (Case const& c : cases) {
      std::string const message = parse(Zef::String8(c.text), c.parser);
      EXPECT_NE(message, "") << c.text;
      EXPECT_NE(message.find(c.part), std::string::npos) << c.text << ": " << message;
   }
}

// While an entity is being destroyed, its reference text must not give out a
// new counted reference to it: the destruction goes on regardless, and the
// reference would outlive the object. Disabled until the reference reader
// refuses an entity whose count has run out (see the review report).
TEST(TextForm, ReferenceToAnEntityBeingDestroyedIsRefused) {
   struct Grabber : Card::NotifieeConst {
      void onConnector(CardConnectorNum) override {
         try {
            kept = Zef::strepToValue<Zef::Ptr<Card>>(text);
         } catch (Zef::RangeException const&) {
            refused = true;
         }
      }
      Zef::String8 text;
      Zef::Ptr<Card> kept;
      bool refused = false;
   };
   auto card = Inventory::cardFactory(5);
   card->connectorIs(1);
   auto grabber = Zef::create<Grabber>();
   grabber->text = refText(card);
   grabber->isRegisteredNotifieeIs(true);
   grabber->notifierIs(card);
   grabber->isWeakReferenceIs(true);
   card = nullptr;  // the destructor announces the connector's removal
   EXPECT_TRUE(grabber->refused);
   EXPECT_FALSE(grabber->kept);
   static_cast<void>(grabber->kept.release());  // never drop a reference to freed memory
}

}  // namespace
