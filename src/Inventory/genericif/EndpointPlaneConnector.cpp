#include <Inventory/genericif/Tables.h>
#include <Inventory/model/EndpointPlaneConnector.h>
#include <Zef/genericif/EntityIf.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = EndpointPlaneConnector;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::children<X::Attr::endpoint>("id"),
};

class Adapter final : public Zef::GenericAdapter<X::Notifiee> {
public:
   using GenericAdapter::GenericAdapter;
   void onEndpoint(std::uint32_t k) override { member(X::Attr::endpoint, k); }
   void onEndpoint() override { whole(X::Attr::endpoint); }
};

constexpr Zef::GenericEntityType table{
    &X::_fwkType, "EndpointPlaneConnector", &planeConnectorGenericType,
    rows,         &Zef::genericCast<X>,     &Zef::genericAdapterOf<Adapter>,
    nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
