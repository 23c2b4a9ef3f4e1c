#include <Inventory/model/DaughterCardSeepromDir.h>
#include <Zef/dir/GenericIf.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = DaughterCardSeepromDir;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::children<X::Attr::seeprom, Hardware::SmbusDeviceId>("seeprom_Name", "name", "deviceId"),
};

class Adapter final : public Zef::GenericAdapter<X::Notifiee> {
public:
   using GenericAdapter::GenericAdapter;
   void onSeeprom(Zef::Name k) override { member(X::Attr::seeprom, k); }
   void onSeeprom() override { whole(X::Attr::seeprom); }
};

constexpr Zef::GenericEntityType table{
    &X::_fwkType, "DaughterCardSeepromDir", &Zef::entityGenericType,
    rows,         &Zef::genericCast<X>,     &Zef::genericAdapterOf<Adapter>,
    nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
