#include <Inventory/model/CardSlotDesc.h>
#include <Siblings/genericif/Relays.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = CardSlotDesc;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::scalar<X::Attr::logicalSlotId>(),
    Zef::rows::references<X::Attr::fanTraySlot, &X::fanTraySlotIs>(),
    Zef::rows::scalar<X::Attr::ptpTimeSyncDelayOffset>(),
};

class Adapter final : public SlotDescRelay<X::Notifiee> {
public:
   using SlotDescRelay::SlotDescRelay;
   void onLogicalSlotId() override { scalar(X::Attr::logicalSlotId); }
   void onFanTraySlot(std::uint8_t k) override { member(X::Attr::fanTraySlot, k); }
   void onFanTraySlot() override { whole(X::Attr::fanTraySlot); }
   void onPtpTimeSyncDelayOffset() override { scalar(X::Attr::ptpTimeSyncDelayOffset); }
};

constexpr Zef::GenericEntityType table{&X::_fwkType, "CardSlotDesc",       &slotDescGenericType,
                                       rows,         &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
                                       nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
