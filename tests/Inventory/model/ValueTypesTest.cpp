#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <Inventory/model/CardConnectorNum.h>
#include <Inventory/model/PlaneConnectorId.h>
#include <Siblings/SlotId.h>
#include <Zef/core/Exception.h>

namespace {

using Inventory::CardConnectorNum;
using Inventory::PlaneConnectorId;
using Inventory::SlotId;

constexpr char const* connectorRange =
    "CardConnectorNum::value < CardConnectorNum::min or > CardConnectorNum::max not allowed";
constexpr char const* slotRange = "SlotId::value < SlotId::min or > SlotId::max not allowed";

// The message of the RangeException that f throws, or "" when it throws none.
std::string rangeMessage(std::function<void()> const& f) {
   try {
      f();
   } catch (Zef::RangeException const& e) {
      EXPECT_TRUE(e.ids().has(Zef::RangeException::id));
      return e.what();
   }
   return "";
}

// Reads T from the whole text with T's own text reader; `stop` receives the
// position after what the reader took.
template <class T>
T read(std::string const& text, std::int32_t* stop = nullptr) {
   Zef::String8 s(text);
   Zef::String8::IteratorConst it(s);
   Zef::String8::IteratorConst const end(s, static_cast<std::int32_t>(s.length()));
   T value(it, end);
   if (stop) *stop = it.position();
   return value;
}

std::string form(std::string const& attributes) {
   return "Value('Inventory::PlaneConnectorId', ** {" + attributes + "})";
}

// Both ranges are checked on the whole number: a text whose low 32 bits would
// be in range (4294967297 is 2^32 + 1) is refused like any other.
TEST(ValueTypes, ConnectorNumbersAndSlotIdsAreRangeCheckedOnAllBits) {
   struct Case {
      char const* text;
      bool connectorOk;
      bool slotOk;
   };
   Case const cases[] = {
       {"0", false, false},          {"1", true, true},
       {"100", true, true},          {"101", false, true},
       {"1024", false, true},        {"1025", false, false},
       {"4294967295", false, false}, {"4294967297", false, false},
       {"-1", false, false},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.text);
      std::int64_t const v = std::stoll(c.text);
      std::string const connector =
          rangeMessage([&] { EXPECT_EQ(read<CardConnectorNum>(c.text).value(), v); });
      std::string const slot = rangeMessage([&] { EXPECT_EQ(read<SlotId>(c.text).value(), v); });
      EXPECT_EQ(connector, c.connectorOk ? "" : connectorRange);
      EXPECT_EQ(slot, c.slotOk ? "" : slotRange);
      if (v < 0 || v > UINT32_MAX) continue;
      auto const u = static_cast<std::uint32_t>(v);
      EXPECT_EQ(rangeMessage([&] { static_cast<void>(CardConnectorNum{u}); }),
                c.connectorOk ? "" : connectorRange);
      EXPECT_EQ(rangeMessage([&] { static_cast<void>(SlotId{u}); }), c.slotOk ? "" : slotRange);
   }
}

TEST(ValueTypes, PlaneConnectorIdsOrderBySlotThenConnectorAndHashBoth) {
   EXPECT_EQ(PlaneConnectorId(2, 5).hash(), 205u);
   EXPECT_EQ(PlaneConnectorId(1024, 100).hash(), 102500u);
   EXPECT_LT(PlaneConnectorId(1, 100), PlaneConnectorId(2, 1));
   EXPECT_LT(PlaneConnectorId(3, 4), PlaneConnectorId(3, 5));
   EXPECT_LE(PlaneConnectorId(3, 5), PlaneConnectorId(3, 5));
   EXPECT_FALSE(PlaneConnectorId(3, 5) < PlaneConnectorId(3, 5));
   EXPECT_NE(PlaneConnectorId(3, 5), PlaneConnectorId(5, 3));
   EXPECT_EQ(PlaneConnectorId(), PlaneConnectorId(1, 1));
}

// The written text reads back as the same value, and a standard stream gets
// exactly the same bytes.
TEST(ValueTypes, TextFormsReadBackAsTheSameValue) {
   for (std::uint32_t n : {1u, 42u, 100u}) {
      CardConnectorNum const num(n);
      std::string const text = Inventory::valueToStrep(num).stdString();
      EXPECT_EQ(text, std::to_string(n));
      EXPECT_EQ(read<CardConnectorNum>(text), num);
      std::ostringstream os;
      os << num;
      EXPECT_EQ(os.str(), text);
   }
   struct Case {
      PlaneConnectorId id;
      char const* text;
   };
   Case const cases[] = {
       {{3, 7}, "Value('Inventory::PlaneConnectorId', ** {'slotId': 3, 'connectorNum': 7})"},
       {{1024, 100}, "Value('Inventory::PlaneConnectorId', ** {'slotId': 1024, 'connectorNum': 100})"},
       {{1, 1}, "Value('Inventory::PlaneConnectorId', ** {'slotId': 1, 'connectorNum': 1})"},
   };
   for (Case const& c : cases) {
      EXPECT_EQ(Inventory::valueToStrep(c.id).stdString(), c.text);
      EXPECT_EQ(read<PlaneConnectorId>(c.text), c.id) << c.text;
      std::ostringstream os;
      os << c.id;
      EXPECT_EQ(os.str(), c.text);
   }
}

// Attributes come in any order, a missing one keeps 1, a repeated one its last
// value; blanks between the parts are optional. The reader stops after ")".
TEST(ValueTypes, PlaneConnectorIdReaderTakesAttributesInAnyOrder) {
   struct Case {
      std::string text;
      PlaneConnectorId id;
   };
   Case const cases[] = {
       {form("'connectorNum': 7, 'slotId': 3"), {3, 7}},
       {form(""), {1, 1}},
       {form("'connectorNum': 9"), {1, 9}},
       {form("'slotId': 2, 'slotId': 8"), {8, 1}},
       {"Value('Inventory::PlaneConnectorId',**{'slotId':3,'connectorNum':7})", {3, 7}},
       {" Value ( 'Inventory::PlaneConnectorId' ,\n** { 'slotId' : 3 , 'connectorNum' : 7 } ) ", {3, 7}},
   };
   for (Case const& c : cases) {
      std::int32_t stop = -1;
      EXPECT_EQ(read<PlaneConnectorId>(c.text, &stop), c.id) << c.text;
      EXPECT_EQ(stop, static_cast<std::int32_t>(c.text.size())) << c.text;
   }
   std::int32_t stop = -1;
   read<PlaneConnectorId>(form("") + "rest", &stop);
   EXPECT_EQ(stop, static_cast<std::int32_t>(form("").size()));
}

// Each failure is a RangeException; the two messages of the reader itself are
// exact, a range failure of a value names the attribute it was read for.
TEST(ValueTypes, PlaneConnectorIdReaderReportsWhatIsWrong) {
   struct Case {
      std::string text;
      std::string exact;                    // the whole message, when given
      std::vector<std::string> containing;  // parts of the message otherwise
   };
   Case const cases[] = {
       {"Value('Inventory::PlaneConnectorId', ** {'slotId': 3",
        "premature end of value type PlaneConnectorId",
        {}},
       {"Value('Inventory::PlaneConnectorId', ** {", "premature end of value type PlaneConnectorId", {}},
       {form("'slotId': 3, 'port': 2"), "PlaneConnectorId has no such attribute: port", {}},
       {form("'connectorNum': 101"), "", {"connectorNum", connectorRange}},
       {form("'connectorNum': 4294967297"), "", {"connectorNum", connectorRange}},
       {form("'slotId': 0"), "", {"slotId", slotRange}},
       {form("'slotId': 4294967297"), "", {"slotId", slotRange}},
       {form("'slotId': x"), "", {"slotId"}},
       {form("'slotId': 3 'connectorNum': 7"), "", {}},
       {"Value('Inventory::CardConnectorNum', ** {})", "", {}},
       {"Value('Inventory::PlaneConnectorId'", "", {}},
       {"", "", {}},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.text);
      std::string const message = rangeMessage([&] { read<PlaneConnectorId>(c.text); });
      EXPECT_FALSE(message.empty());
      if (!c.exact.empty()) {
         EXPECT_EQ(message, c.exact);
      }
      for (std::string const& part : c.containing)
         EXPECT_NE(message.find(part), std::string::npos) << message;
   }
}

}  // namespace
