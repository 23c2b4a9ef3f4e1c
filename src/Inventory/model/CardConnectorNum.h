#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>

#include <Zef/core/Export.h>
#include <Zef/core/String.h>

namespace Zef {
class ZefType;
}

namespace Inventory {

// The number of a card's connector to the cardplane, 1 to 100.
class ZEF_EXPORT CardConnectorNum {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const;
   static constexpr std::uint32_t min = 1;
   static constexpr std::uint32_t max = 100;

   constexpr CardConnectorNum() noexcept = default;
   // Throws RangeException "CardConnectorNum::value < CardConnectorNum::min or >
   // CardConnectorNum::max not allowed".
   CardConnectorNum(std::uint32_t v) : value_(v) { check(v); }
   // Reads the text form, a decimal number, with the same range check on all 64 bits.
   CardConnectorNum(Zef::String8::IteratorConst& it, Zef::String8::IteratorConst const& end);
   // A number as it arrives from a peer, unchecked.
   static constexpr CardConnectorNum unchecked(std::uint32_t v) noexcept { return CardConnectorNum(v, 0); }

   constexpr std::uint32_t value() const noexcept { return value_; }
   friend constexpr bool operator==(CardConnectorNum a, CardConnectorNum b) noexcept {
      return a.value_ == b.value_;
   }
   friend constexpr auto operator<=>(CardConnectorNum a, CardConnectorNum b) noexcept {
      return a.value_ <=> b.value_;
   }

   static void check(std::int64_t v);

private:
   constexpr CardConnectorNum(std::uint32_t v, int) noexcept : value_(v) {}
   std::uint32_t value_ = 1;
};

inline std::uint32_t rawHash(CardConnectorNum n) noexcept { return n.value(); }
ZEF_EXPORT Zef::String8 valueToStrep(CardConnectorNum const& n);
ZEF_EXPORT std::ostream& operator<<(std::ostream& os, CardConnectorNum const& n);

}  // namespace Inventory
