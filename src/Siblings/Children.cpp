/*
 * Defines the destructors and setters of the small child entities; a setter passes its value to
 * Zef::set with the Attr constant that pairs the member with its reactor callback.
 */
#include <Siblings/Children.h>

namespace Inventory {
Addressed::~Addressed() = default;
PortNumberingScheme::~PortNumberingScheme() = default;
void PortNumberingScheme::descriptionIs(Zef::String8 v) { Zef::set(*this, Attr::description, std::move(v)); }

namespace Smbus {
Bus::~Bus() = default;
void Bus::speedIs(std::uint32_t v) { Zef::set(*this, Attr::speed, v); }
Device::~Device() = default;
}  // namespace Smbus

Gpio::~Gpio() = default;
}  // namespace Inventory

namespace Fru {
ConnectionEndpoint::~ConnectionEndpoint() = default;
void ConnectionEndpoint::remoteIs(Zef::String8 v) { Zef::set(*this, Attr::remote, std::move(v)); }
}  // namespace Fru
