#include <Inventory/model/PreMainPowerDomain.h>
#include <Zef/dir/GenericIf.h>

namespace Inventory {

namespace {

using X = PreMainPowerDomain;

// Adds no attribute: every operation is the directory's, and it relays the directory's announcements.
class Adapter final : public Zef::DirRelay<X::Notifiee> {
public:
   using DirRelay::DirRelay;
};

constexpr Zef::GenericEntityType table{&X::_fwkType, "PreMainPowerDomain", &Zef::dirGenericType,
                                       {},           &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
                                       nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
