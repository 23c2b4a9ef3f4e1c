#include <Inventory/model/StandbyDomain.h>
#include <Zef/dir/GenericIf.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = StandbyDomain;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::single<X::Attr::gpio, Hardware::SmbusDeviceId>("name", "deviceId"),
};

class Adapter final : public Zef::DirRelay<X::Notifiee> {
public:
   using DirRelay::DirRelay;
   void onGpio() override { scalar(X::Attr::gpio); }
};

constexpr Zef::GenericEntityType table{&X::_fwkType, "StandbyDomain",      &Zef::dirGenericType,
                                       rows,         &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
                                       nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
