#include <Inventory/model/Cardplane.h>
#include <Inventory/model/Chassis.h>
#include <Siblings/genericif/Relays.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = Chassis;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::scalar<X::Attr::sid>(),
    Zef::rows::scalar<X::Attr::hwApi>(),
    Zef::rows::scalar<X::Attr::minAddr>(),
    Zef::rows::scalar<X::Attr::maxAddr>(),
    Zef::rows::scalar<X::Attr::systemMacAddr>(),
    Zef::rows::children<X::Attr::cardSlot>("id"),
    Zef::rows::children<X::Attr::powerSupplySlot>("id"),
    Zef::rows::children<X::Attr::fanTraySlot>("id"),
    Zef::rows::single<X::Attr::cardplane>(),
    Zef::rows::scalar<X::Attr::errDisableOnXcvrOverheat>(),
    Zef::rows::scalar<X::Attr::multiplePortNumberingsSupported>(),
    Zef::rows::children<X::Attr::supportedPortNumbering>("supportedPortNumbering_Name", "name"),
    Zef::rows::scalar<X::Attr::hwEpoch>(),
};

class Adapter final : public FruRelay<X::Notifiee> {
public:
   using FruRelay::FruRelay;
   void onSid() override { scalar(X::Attr::sid); }
   void onHwApi() override { scalar(X::Attr::hwApi); }
   void onMinAddr() override { scalar(X::Attr::minAddr); }
   void onMaxAddr() override { scalar(X::Attr::maxAddr); }
   void onSystemMacAddr() override { scalar(X::Attr::systemMacAddr); }
   void onCardSlot(SlotId k) override { member(X::Attr::cardSlot, k); }
   void onCardSlot() override { whole(X::Attr::cardSlot); }
   void onPowerSupplySlot(SlotId k) override { member(X::Attr::powerSupplySlot, k); }
   void onPowerSupplySlot() override { whole(X::Attr::powerSupplySlot); }
   void onFanTraySlot(SlotId k) override { member(X::Attr::fanTraySlot, k); }
   void onFanTraySlot() override { whole(X::Attr::fanTraySlot); }
   void onCardplane() override { scalar(X::Attr::cardplane); }
   void onErrDisableOnXcvrOverheat() override { scalar(X::Attr::errDisableOnXcvrOverheat); }
   void onMultiplePortNumberingsSupported() override { scalar(X::Attr::multiplePortNumberingsSupported); }
   void onSupportedPortNumbering(Zef::Name k) override { member(X::Attr::supportedPortNumbering, k); }
   void onSupportedPortNumbering() override { whole(X::Attr::supportedPortNumbering); }
   void onHwEpoch() override { scalar(X::Attr::hwEpoch); }
};

constexpr Zef::GenericEntityType table{
    &X::_fwkType, "Chassis", &fruBaseGenericType, rows, &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
    nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
