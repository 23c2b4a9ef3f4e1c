#pragma once

// How the sibling models' values and entities travel on the attribute log.

#include <Siblings/Children.h>
#include <Siblings/FruBase.h>
#include <Siblings/SlotDesc.h>
#include <Siblings/SlotId.h>
#include <Siblings/ValueTypes.h>
#include <Zef/attrlog/Codec.h>
#include <Zef/attrlog/Row.h>
#include <Zef/attrlog/Table.h>

namespace Zef::NboAttrLog {

// A slot id from a peer is range-checked before it is used.
template <>
struct Codec<Inventory::SlotId> {
   static void write(Writer& w, Inventory::SlotId v) { w.u32(v.value()); }
   static Inventory::SlotId read(Reader& r) { return Inventory::SlotId(r.u32()); }
};
template <>
struct Codec<Fru::GenerationId> {
   static void write(Writer& w, Fru::GenerationId v) { w.u32(v.value()); }
   static Fru::GenerationId read(Reader& r) { return Fru::GenerationId(r.u32()); }
};
template <>
struct Codec<Dovik::EthAddr> {
   static void write(Writer& w, Dovik::EthAddr const& v) {
      for (std::uint8_t b : v.bytes()) w.u8(b);
   }
   static Dovik::EthAddr read(Reader& r) {
      std::array<std::uint8_t, 6> bytes{};
      for (auto& b : bytes) b = r.u8();
      return Dovik::EthAddr(bytes);
   }
};
// Numbers that name no requirement are kept as they arrive: a newer peer may know them.
template <>
struct Codec<Inventory::Requirement> {
   static void write(Writer& w, Inventory::Requirement v) { w.u32(static_cast<std::uint32_t>(v)); }
   static Inventory::Requirement read(Reader& r) { return static_cast<Inventory::Requirement>(r.u32()); }
};
template <>
struct Codec<Hardware::SmbusDeviceId> {
   static void write(Writer& w, Hardware::SmbusDeviceId v) { w.u8(v.value()); }
   static Hardware::SmbusDeviceId read(Reader& r) { return Hardware::SmbusDeviceId(r.u8()); }
};

// Devices and GPIO lines are made from their name and their device id.
template <class M>
struct DeviceArgs {
   static std::tuple<Hardware::SmbusDeviceId> of(M& m) { return {static_cast<M const&>(m).deviceId()}; }
   static void write(Writer& w, M& m) {
      Codec<Hardware::SmbusDeviceId>::write(w, static_cast<M const&>(m).deviceId());
   }
   static std::tuple<Hardware::SmbusDeviceId> read(Reader& r) {
      return {Codec<Hardware::SmbusDeviceId>::read(r)};
   }
};
template <>
struct ExtraArgs<Inventory::Smbus::Device> : DeviceArgs<Inventory::Smbus::Device> {};
template <>
struct ExtraArgs<Inventory::Gpio> : DeviceArgs<Inventory::Gpio> {};

}  // namespace Zef::NboAttrLog

namespace Inventory {

ZEF_EXPORT Zef::NboAttrLog::StreamTable const& componentBaseStreamTable();
ZEF_EXPORT Zef::NboAttrLog::StreamTable const& fruBaseStreamTable();
ZEF_EXPORT Zef::NboAttrLog::StreamTable const& slotDescStreamTable();

}  // namespace Inventory
