#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <iosfwd>

#include <Zef/core/Export.h>
#include <Zef/core/String.h>

namespace Zef {
class ZefType;
}

// Small value types of the sibling model libraries.

namespace Fru {
// A 32-bit generation number; adding wraps modulo 2^32.
class ZEF_EXPORT GenerationId {
public:
   static Zef::ZefType* _fwkType();
   constexpr GenerationId(std::uint32_t v = 0) noexcept : value_(v) {}
   constexpr std::uint32_t value() const noexcept { return value_; }
   friend constexpr GenerationId operator+(GenerationId a, GenerationId b) noexcept {
      return GenerationId(a.value_ + b.value_);
   }
   friend constexpr bool operator==(GenerationId, GenerationId) noexcept = default;

private:
   std::uint32_t value_;
};
}  // namespace Fru

namespace Cell {
// The id of a managing cell: a 16-bit number.
using CellId = std::uint16_t;
}  // namespace Cell

namespace Hardware {
// The address of a device on an SMBus: one byte.
class ZEF_EXPORT SmbusDeviceId {
public:
   static Zef::ZefType* _fwkType();
   constexpr SmbusDeviceId(std::uint8_t v = 0) noexcept : value_(v) {}
   constexpr std::uint8_t value() const noexcept { return value_; }
   friend constexpr bool operator==(SmbusDeviceId, SmbusDeviceId) noexcept = default;

private:
   std::uint8_t value_;
};
}  // namespace Hardware

namespace Dovik {
// An Ethernet address: six bytes, all zero by default.
class ZEF_EXPORT EthAddr {
public:
   static Zef::ZefType* _fwkType();
   constexpr EthAddr() noexcept = default;
   constexpr explicit EthAddr(std::array<std::uint8_t, 6> bytes) noexcept : bytes_(bytes) {}
   constexpr std::array<std::uint8_t, 6> const& bytes() const noexcept { return bytes_; }
   friend constexpr bool operator==(EthAddr const&, EthAddr const&) noexcept = default;
   // "xx:xx:xx:xx:xx:xx"
   Zef::String8 text() const;

private:
   std::array<std::uint8_t, 6> bytes_{};
};
}  // namespace Dovik

namespace Inventory {
// Whether a component is needed. Numbers outside the named ones may arrive from
// newer peers; they are kept as they are.
enum class Requirement : std::uint32_t { unknown = 0, required = 1, optional = 2, unsupported = 3 };
// Throws RangeException for a number that names no requirement.
ZEF_EXPORT Requirement RequirementInstance(std::uint32_t v);
}  // namespace Inventory
