#include <Inventory/model/DaughterCard.h>

namespace Inventory {

DaughterCard::~DaughterCard() {
   Zef::Releasing releasing;
   seepromDel();
   smbusDelAll();
}

Zef::Ptr<Smbus::Device> DaughterCard::newSeeprom(Zef::Name name, Hardware::SmbusDeviceId id) {
   return Zef::make(*this, Attr::seeprom, name, id);
}
Zef::ValidPtr<Smbus::Device> DaughterCard::seepromIs(Zef::Name name, Hardware::SmbusDeviceId id) {
   return Zef::set(*this, Attr::seeprom, name, id);
}
Zef::Ptr<Smbus::Device> DaughterCard::seepromDel() { return Zef::remove(*this, Attr::seeprom); }

Zef::Ptr<Smbus::Bus> DaughterCard::smbus(Zef::Name const& name) {
   return Zef::lookup(*this, Attr::smbus, name);
}
Zef::Ptr<Smbus::Bus const> DaughterCard::smbus(Zef::Name const& name) const {
   return Zef::lookup(*this, Attr::smbus, name);
}
Zef::Ptr<Smbus::Bus> DaughterCard::newSmbus(Zef::Name name) { return Zef::make(*this, Attr::smbus, name); }
Zef::ValidPtr<Smbus::Bus> DaughterCard::smbusIs(Zef::Name name) {
   return Zef::findOrCreate(*this, Attr::smbus, name);
}
Zef::Ptr<Smbus::Bus> DaughterCard::smbusDel(Zef::Name name) { return Zef::remove(*this, Attr::smbus, name); }
Zef::Ptr<Smbus::Bus> DaughterCard::smbusDel(SmbusMap::Iterator& it) {
   return Zef::remove(*this, Attr::smbus, it);
}
void DaughterCard::smbusDelAll() { Zef::removeAll(*this, Attr::smbus); }
void DaughterCard::smbusNotify(Zef::Name name) { Zef::notifyMember(*this, Attr::smbus, name); }

void DaughterCard::fdlHashIs(Zef::String8 v) { Zef::set(*this, Attr::fdlHash, std::move(v)); }

}  // namespace Inventory
