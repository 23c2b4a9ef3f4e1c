#include <Inventory/model/DaughterCardSeepromDir.h>
#include <Inventory/model/DaughterDomain.h>
#include <Zef/dir/GenericIf.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = DaughterDomain;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::single<X::Attr::daughterCardSeepromDir>(),
};

class Adapter final : public Zef::DirRelay<X::Notifiee> {
public:
   using DirRelay::DirRelay;
   void onDaughterCardSeepromDir() override { scalar(X::Attr::daughterCardSeepromDir); }
};

constexpr Zef::GenericEntityType table{&X::_fwkType, "DaughterDomain",     &Zef::dirGenericType,
                                       rows,         &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
                                       nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
