#include <Inventory/model/DaughterCard.h>
#include <Siblings/genericif/Relays.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = DaughterCard;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::single<X::Attr::seeprom, Hardware::SmbusDeviceId>("name", "deviceId"),
    Zef::rows::children<X::Attr::smbus>("name"),
    Zef::rows::scalar<X::Attr::fdlHash>(),
};

class Adapter final : public FruRelay<X::Notifiee> {
public:
   using FruRelay::FruRelay;
   void onSeeprom() override { scalar(X::Attr::seeprom); }
   void onSmbus(Zef::Name k) override { member(X::Attr::smbus, k); }
   void onSmbus() override { whole(X::Attr::smbus); }
   void onFdlHash() override { scalar(X::Attr::fdlHash); }
};

constexpr Zef::GenericEntityType table{&X::_fwkType, "DaughterCard",       &fruBaseGenericType,
                                       rows,         &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
                                       nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
