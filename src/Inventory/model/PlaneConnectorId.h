#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>

#include <Inventory/model/CardConnectorNum.h>
#include <Siblings/SlotId.h>
#include <Zef/core/Export.h>
#include <Zef/core/String.h>

namespace Zef {
class ZefType;
}

namespace Inventory {

// A connector of the cardplane: the slot and the card connector it faces.
// Ordered by slot, then connector; its raw hash is slotId x 100 + connectorNum.
class ZEF_EXPORT PlaneConnectorId {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const;
   constexpr PlaneConnectorId() noexcept = default;
   constexpr PlaneConnectorId(SlotId slot, CardConnectorNum connector) noexcept
       : slotId_(slot), connectorNum_(connector) {}
   // Reads Value('Inventory::PlaneConnectorId', ** {'slotId': 3, 'connectorNum': 7});
   // the attributes may come in any order, a missing one keeps 1.
   PlaneConnectorId(Zef::String8::IteratorConst& it, Zef::String8::IteratorConst const& end);

   constexpr SlotId slotId() const noexcept { return slotId_; }
   constexpr CardConnectorNum connectorNum() const noexcept { return connectorNum_; }
   constexpr std::uint32_t hash() const noexcept { return slotId_.value() * 100 + connectorNum_.value(); }

   friend constexpr bool operator==(PlaneConnectorId const&, PlaneConnectorId const&) noexcept = default;
   friend constexpr auto operator<=>(PlaneConnectorId const& a, PlaneConnectorId const& b) noexcept {
      if (auto c = a.slotId_ <=> b.slotId_; c != 0) return c;
      return a.connectorNum_ <=> b.connectorNum_;
   }

private:
   SlotId slotId_;
   CardConnectorNum connectorNum_;
};

inline std::uint32_t rawHash(PlaneConnectorId const& id) noexcept { return id.hash(); }
ZEF_EXPORT Zef::String8 valueToStrep(PlaneConnectorId const& id);
ZEF_EXPORT std::ostream& operator<<(std::ostream& os, PlaneConnectorId const& id);

}  // namespace Inventory
