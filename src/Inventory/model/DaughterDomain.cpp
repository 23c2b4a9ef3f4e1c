#include <Inventory/model/DaughterDomain.h>

#include <Inventory/model/DaughterCardSeepromDir.h>

namespace Inventory {

DaughterDomain::~DaughterDomain() {
   Zef::Releasing releasing;
   daughterCardSeepromDirDel();
}

Zef::Ptr<DaughterCardSeepromDir> DaughterDomain::newDaughterCardSeepromDir(Zef::Name name) {
   return Zef::make(*this, Attr::daughterCardSeepromDir, name);
}
Zef::ValidPtr<DaughterCardSeepromDir> DaughterDomain::daughterCardSeepromDirIs(Zef::Name name) {
   return Zef::set(*this, Attr::daughterCardSeepromDir, name);
}
Zef::Ptr<DaughterCardSeepromDir> DaughterDomain::daughterCardSeepromDirDel() {
   return Zef::remove(*this, Attr::daughterCardSeepromDir);
}

}  // namespace Inventory
