#include <Inventory/model/MainPowerDomain.h>

namespace Inventory {

MainPowerDomain::~MainPowerDomain() = default;

}  // namespace Inventory
