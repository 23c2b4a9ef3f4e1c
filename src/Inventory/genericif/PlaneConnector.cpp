#include <Inventory/genericif/Tables.h>
#include <Inventory/model/PlaneConnector.h>
#include <Zef/dir/GenericIf.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = PlaneConnector;

constexpr Zef::GenericRow rows[] = {
    // The const getter: the generic read counts its one access itself.
    Zef::rows::key<X::Attr::id, static_cast<PlaneConnectorId const& (X::*)() const noexcept>(&X::id)>(),
};

}  // namespace

// The class announces nothing of its own: it has no relay.
constexpr Zef::GenericEntityType planeConnectorGenericType{
    &X::_fwkType, "PlaneConnector", &Zef::entityGenericType, rows, &Zef::genericCast<X>, nullptr, nullptr};

namespace {
Zef::GenericTypeEntry const entry{planeConnectorGenericType};
}

}  // namespace Inventory
