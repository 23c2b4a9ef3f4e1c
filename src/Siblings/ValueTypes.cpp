/*
 * Formats Ethernet addresses and checks requirement numbers.
 */
#include <Siblings/ValueTypes.h>

#include <cstdio>

#include <Zef/core/Exception.h>

namespace Dovik {
Zef::String8 EthAddr::text() const {
   // Six pairs of digits, five colons and the terminator: 12 + 5 + 1 = 18.
   char buf[18];
   std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", bytes_[0], bytes_[1], bytes_[2], bytes_[3],
                 bytes_[4], bytes_[5]);
   return Zef::String8(buf);
}
}  // namespace Dovik

namespace Inventory {
Requirement RequirementInstance(std::uint32_t v) {
   // The value is unsigned, so one bound suffices: 3 passes, 4 throws.
   if (v > static_cast<std::uint32_t>(Requirement::unsupported)) {
      throw Zef::RangeException("Requirement: no such value");
   }
   return static_cast<Requirement>(v);
}
}  // namespace Inventory
