#include <Inventory/model/DaughterCardSeepromDir.h>

namespace Inventory {

DaughterCardSeepromDir::~DaughterCardSeepromDir() {
   Zef::Releasing releasing;
   seepromDelAll();
}

Zef::Ptr<Smbus::Device> DaughterCardSeepromDir::seeprom(Zef::Name const& name) {
   return Zef::lookup(*this, Attr::seeprom, name);
}
Zef::Ptr<Smbus::Device const> DaughterCardSeepromDir::seeprom(Zef::Name const& name) const {
   return Zef::lookup(*this, Attr::seeprom, name);
}
Zef::Ptr<Smbus::Device> DaughterCardSeepromDir::newSeeprom(Zef::Name name, Hardware::SmbusDeviceId deviceId) {
   return Zef::make(*this, Attr::seeprom, name, deviceId);
}
Zef::ValidPtr<Smbus::Device> DaughterCardSeepromDir::seepromIs(Zef::Name name,
                                                               Hardware::SmbusDeviceId deviceId) {
   return Zef::findOrCreate(*this, Attr::seeprom, name, deviceId);
}
Zef::Ptr<Smbus::Device> DaughterCardSeepromDir::seepromDel(Zef::Name name) {
   return Zef::remove(*this, Attr::seeprom, name);
}
Zef::Ptr<Smbus::Device> DaughterCardSeepromDir::seepromDel(SeepromMap::Iterator& it) {
   return Zef::remove(*this, Attr::seeprom, it);
}
void DaughterCardSeepromDir::seepromDelAll() { Zef::removeAll(*this, Attr::seeprom); }
void DaughterCardSeepromDir::seepromNotify(Zef::Name name) { Zef::notifyMember(*this, Attr::seeprom, name); }

}  // namespace Inventory
