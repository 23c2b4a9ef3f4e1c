/*
 * Holds only the out-of-line destructor, which has no work of its own.
 */
#include <Inventory/model/PlaneConnector.h>

namespace Inventory {

PlaneConnector::~PlaneConnector() = default;

}  // namespace Inventory
