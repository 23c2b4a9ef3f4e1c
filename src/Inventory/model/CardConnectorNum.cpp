/*
 * Checks, parses and prints connector numbers, with parsing and the checked integer constructor
 * sharing one range test.
 */
#include <Inventory/model/CardConnectorNum.h>

#include <ostream>

#include <Zef/core/Exception.h>
#include <Zef/type/Text.h>

namespace Inventory {

void CardConnectorNum::check(std::int64_t v) {
   if (v < min || v > max) {
      Zef::throwRangeException(
          "CardConnectorNum::value < CardConnectorNum::min or > CardConnectorNum::max not allowed");
   }
}

CardConnectorNum::CardConnectorNum(Zef::String8::IteratorConst& it, Zef::String8::IteratorConst const& end) {
   std::int64_t v;
   try {
      v = Zef::readInteger(it, end);
   } catch (Zef::RangeException const& e) {
      Zef::rethrowFromDeserializeAttr(e, "value");
   }
   // The check must come before the narrowing cast: 4294967297 would otherwise be stored as 1 and
   // look valid.
   check(v);
   value_ = static_cast<std::uint32_t>(v);
}

// The Zef:: qualifier matters: unqualified, the integer would convert implicitly to
// CardConnectorNum and this function would call itself without end.
Zef::String8 valueToStrep(CardConnectorNum const& n) { return Zef::valueToStrep(n.value()); }

std::ostream& operator<<(std::ostream& os, CardConnectorNum const& n) {
   Zef::String8 text = valueToStrep(n);
   return os.write(text.data(), text.length());
}

}  // namespace Inventory
