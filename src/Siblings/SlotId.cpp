/*
 * Checks slot numbers, reads them from text and writes them as text.
 */
#include <Siblings/SlotId.h>

#include <ostream>

#include <Zef/core/Exception.h>
#include <Zef/type/Text.h>

namespace Inventory {

void SlotId::check(std::uint64_t v) {
   if (v < min || v > max)
      Zef::throwRangeException("SlotId::value < SlotId::min or > SlotId::max not allowed");
}

SlotId::SlotId(Zef::String8::IteratorConst& it, Zef::String8::IteratorConst const& end) {
   std::int64_t const v = Zef::readInteger(it, end);
   if (v < 0) check(0);
   // Checks the 64-bit value before narrowing: 4294967297 is rejected here, whereas cut to 32 bits
   // it would pass as slot 1.
   check(static_cast<std::uint64_t>(v));
   value_ = static_cast<std::uint32_t>(v);
}

Zef::String8 valueToStrep(SlotId const& s) { return Zef::valueToStrep(s.value()); }

std::ostream& operator<<(std::ostream& os, SlotId const& s) { return os << s.value(); }

}  // namespace Inventory
