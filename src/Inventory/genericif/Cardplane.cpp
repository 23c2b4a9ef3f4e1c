#include <Inventory/model/Cardplane.h>
#include <Zef/dir/GenericIf.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = Cardplane;

// planeConnector: the paired connector of the id, else the endpoint connector.
Zef::Ptr<Zef::GenericIf> planeConnector(Zef::Entity& e, void const* key, bool isConst) {
   auto const& cardplane = static_cast<X const&>(e);
   auto const id = Zef::fromStored<PlaneConnectorId>(key);
   if (auto paired = cardplane.pairedConnector(id)) return Zef::ZefType::genericIfOf(paired.ptr(), isConst);
   return Zef::ZefType::genericIfOf(cardplane.endpointConnector(id).ptr(), isConst);
}

constexpr Zef::GenericRow rows[] = {
    Zef::rows::children<X::Attr::powerSmbus>("name"),
    Zef::rows::children<X::Attr::pairedConnector>("id"),
    Zef::rows::children<X::Attr::endpointConnector>("id"),
    Zef::rows::view(X::Attr::planeConnector, "id", &Zef::descriptorOf<PlaneConnectorId>, &planeConnector),
};

class Adapter final : public Zef::GenericAdapter<X::Notifiee> {
public:
   using GenericAdapter::GenericAdapter;
   void onPowerSmbus(Zef::Name k) override { member(X::Attr::powerSmbus, k); }
   void onPowerSmbus() override { whole(X::Attr::powerSmbus); }
   void onPairedConnector(PlaneConnectorId const& k) override { member(X::Attr::pairedConnector, k); }
   void onPairedConnector() override { whole(X::Attr::pairedConnector); }
   void onEndpointConnector(PlaneConnectorId const& k) override { member(X::Attr::endpointConnector, k); }
   void onEndpointConnector() override { whole(X::Attr::endpointConnector); }
};

constexpr Zef::GenericEntityType table{&X::_fwkType, "Cardplane",          &Zef::entityGenericType,
                                       rows,         &Zef::genericCast<X>, &Zef::genericAdapterOf<Adapter>,
                                       nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
