#include <Inventory/model/CardToPlaneConnector.h>
#include <Zef/dir/GenericIf.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = CardToPlaneConnector;

constexpr Zef::GenericRow rows[] = {
    // The const getter: the generic read counts its one access itself.
    Zef::rows::key<X::Attr::num, static_cast<CardConnectorNum (X::*)() const noexcept>(&X::num)>(),
    Zef::rows::scalar<X::Attr::numConnections>(),
    Zef::rows::children<X::Attr::endpoint>("id"),
};

class Adapter final : public Zef::GenericAdapter<X::Notifiee> {
public:
   using GenericAdapter::GenericAdapter;
   void onNumConnections() override { scalar(X::Attr::numConnections); }
   void onEndpoint(std::uint32_t k) override { member(X::Attr::endpoint, k); }
   void onEndpoint() override { whole(X::Attr::endpoint); }
};

constexpr Zef::GenericEntityType table{&X::_fwkType, "CardToPlaneConnector", &Zef::entityGenericType,
                                       rows,         &Zef::genericCast<X>,   &Zef::genericAdapterOf<Adapter>,
                                       nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
