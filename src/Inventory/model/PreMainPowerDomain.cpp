/*
 * Holds only the destructor; the directory base does the work.
 */
#include <Inventory/model/PreMainPowerDomain.h>

namespace Inventory {

PreMainPowerDomain::~PreMainPowerDomain() = default;

}  // namespace Inventory
