#include <Inventory/model/ModularSystem.h>

#include <Inventory/model/Card.h>
#include <Inventory/model/Chassis.h>

namespace Inventory {

ModularSystem::~ModularSystem() {
   Zef::Releasing releasing;
   chassisDel();
   cardDelAll();
}

Zef::Ptr<ModularSystem> modularSystemFactory(Zef::Name name) {
   return Zef::create<ModularSystem>(std::move(name));
}

Zef::Ptr<Chassis> ModularSystem::newChassis(Zef::Name name) { return Zef::make(*this, Attr::chassis, name); }
Zef::ValidPtr<Chassis> ModularSystem::chassisIs(Zef::Name name) {
   return Zef::set(*this, Attr::chassis, name);
}
Zef::Ptr<Chassis> ModularSystem::chassisDel() { return Zef::remove(*this, Attr::chassis); }

Zef::Ptr<Card> ModularSystem::card(SlotId slot) { return Zef::lookup(*this, Attr::card, slot); }
Zef::Ptr<Card const> ModularSystem::card(SlotId slot) const { return Zef::lookup(*this, Attr::card, slot); }
Zef::Ptr<Card> ModularSystem::newCard(SlotId slot) { return Zef::make(*this, Attr::card, slot); }
Zef::ValidPtr<Card> ModularSystem::cardIs(SlotId slot) { return Zef::findOrCreate(*this, Attr::card, slot); }
Zef::Ptr<Card> ModularSystem::cardDel(SlotId slot) { return Zef::remove(*this, Attr::card, slot); }
Zef::Ptr<Card> ModularSystem::cardDel(CardMap::Iterator& it) { return Zef::remove(*this, Attr::card, it); }
void ModularSystem::cardDelAll() { Zef::removeAll(*this, Attr::card); }
void ModularSystem::cardNotify(SlotId slot) { Zef::notifyMember(*this, Attr::card, slot); }

Zef::String8 ModularSystem::portRole(Zef::String8 const& key) const {
   return Zef::lookup(*this, Attr::portRole, key);
}
Zef::Ptr<ModularSystem::ZefPortRole> ModularSystem::newPortRole(Zef::String8 key, Zef::String8 value) {
   return Zef::make(*this, Attr::portRole, std::move(key), std::move(value));
}
void ModularSystem::portRoleIs(Zef::String8 key, Zef::String8 value) {
   Zef::set(*this, Attr::portRole, std::move(key), std::move(value));
}
Zef::String8 ModularSystem::portRoleDel(Zef::String8 key) { return Zef::remove(*this, Attr::portRole, key); }
Zef::String8 ModularSystem::portRoleDel(PortRoleMap::Iterator& it) {
   return Zef::remove(*this, Attr::portRole, it);
}
void ModularSystem::portRoleDelAll() { Zef::removeAll(*this, Attr::portRole); }
void ModularSystem::portRoleNotify(Zef::String8 key) { Zef::notifyMember(*this, Attr::portRole, key); }

void ModularSystem::validIs(bool v) { Zef::set(*this, Attr::valid, v); }

void ModularSystem::generationIdMarkerIs(Fru::GenerationId v) {
   Zef::set(*this, Attr::generationIdMarker, v);
}
Fru::GenerationId ModularSystem::generationIdMarkerInc(Fru::GenerationId delta) {
   return Zef::add(*this, Attr::generationIdMarker, delta);
}

}  // namespace Inventory
