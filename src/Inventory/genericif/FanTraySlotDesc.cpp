#include <Inventory/model/FanTraySlotDesc.h>
#include <Siblings/genericif/Relays.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = FanTraySlotDesc;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::scalar<X::Attr::fabricSlotLabel>(),
};

class Adapter final : public SlotDescRelay<X::Notifiee> {
public:
   using SlotDescRelay::SlotDescRelay;
   void onFabricSlotLabel() override { scalar(X::Attr::fabricSlotLabel); }
};

constexpr Zef::GenericEntityType table{&X::_fwkType, "FanTraySlotDesc",    &slotDescGenericType,
                                       rows,         &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
                                       nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
