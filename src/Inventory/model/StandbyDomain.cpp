/*
 * Hands each operation on the GPIO child to the framework with Attr::gpio; the destructor removes
 * the child itself, while the domain's members still exist.
 */
#include <Inventory/model/StandbyDomain.h>

namespace Inventory {

StandbyDomain::~StandbyDomain() {
   Zef::Releasing releasing;
   gpioDel();
}

Zef::Ptr<Gpio> StandbyDomain::newGpio(Zef::Name name, Hardware::SmbusDeviceId deviceId) {
   return Zef::make(*this, Attr::gpio, name, deviceId);
}
Zef::ValidPtr<Gpio> StandbyDomain::gpioIs(Zef::Name name, Hardware::SmbusDeviceId deviceId) {
   return Zef::set(*this, Attr::gpio, name, deviceId);
}
Zef::Ptr<Gpio> StandbyDomain::gpioDel() { return Zef::remove(*this, Attr::gpio); }

}  // namespace Inventory
