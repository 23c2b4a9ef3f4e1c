#include <Inventory/genericif/Tables.h>
#include <Inventory/model/PairedPlaneConnector.h>
#include <Zef/genericif/EntityIf.h>
#include <Zef/genericif/Rows.h>

namespace Inventory {

namespace {

using X = PairedPlaneConnector;

constexpr Zef::GenericRow rows[] = {
    Zef::rows::reference<X::Attr::peer>(),
    Zef::rows::scalar<X::Attr::pinCount>(),
};

class Adapter final : public Zef::GenericAdapter<X::Notifiee> {
public:
   using GenericAdapter::GenericAdapter;
   void onPeer() override { scalar(X::Attr::peer); }
   void onPinCount() override { scalar(X::Attr::pinCount); }
};

constexpr Zef::GenericEntityType table{&X::_fwkType, "PairedPlaneConnector", &planeConnectorGenericType,
                                       rows,         &Zef::genericCast<X>,   &Zef::genericAdapterOf<Adapter>,
                                       nullptr};
Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
