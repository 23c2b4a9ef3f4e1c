#pragma once

#include <cstdint>
#include <iosfwd>

#include <Zef/core/Export.h>
#include <Zef/core/String.h>

namespace Zef {
class ZefType;
}

namespace Inventory {

// A slot number of a chassis, 1 to 1024.
class ZEF_EXPORT SlotId {
public:
   static constexpr std::uint32_t min = 1;
   static constexpr std::uint32_t max = 1024;

   static Zef::ZefType* _fwkType();

   constexpr SlotId() noexcept = default;
   // Throws RangeException "SlotId::value < SlotId::min or > SlotId::max not allowed".
   SlotId(std::uint32_t v) : value_(v) { check(v); }
   // Reads the text form (a decimal number) with the same range check.
   SlotId(Zef::String8::IteratorConst& it, Zef::String8::IteratorConst const& end);

   constexpr std::uint32_t value() const noexcept { return value_; }
   friend constexpr bool operator==(SlotId a, SlotId b) noexcept { return a.value_ == b.value_; }
   friend constexpr auto operator<=>(SlotId a, SlotId b) noexcept { return a.value_ <=> b.value_; }

   static void check(std::uint64_t v);

private:
   std::uint32_t value_ = 1;
};

inline std::uint32_t rawHash(SlotId s) noexcept { return s.value(); }
ZEF_EXPORT Zef::String8 valueToStrep(SlotId const& s);
ZEF_EXPORT std::ostream& operator<<(std::ostream& os, SlotId const& s);

}  // namespace Inventory
