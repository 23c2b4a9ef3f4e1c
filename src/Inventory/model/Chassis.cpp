/*
 * Implements the chassis as the owner of its slot descriptions, its cardplane and its supported
 * port numberings, next to plain attributes such as addresses and flags. Setters and child
 * operations hand the chassis and an Attr entry to a Zef helper, which does the work. Slots are
 * keyed by SlotId and port numberings by name, while the cardplane is a single child that is
 * removed without a key. The destructor takes the child groups down one after another.
 */
#include <Inventory/model/Chassis.h>

#include <Inventory/model/Cardplane.h>

namespace Inventory {

// The name is taken by value and moved into the base. Nothing else is initialised here, so the
// other members start from their own defaults.
Chassis::Chassis(Zef::Name name) noexcept : FruBase(std::move(name)) {}

Chassis::~Chassis() {
   // Lives until the end of the body and so covers each removal below. The children are removed
   // here because the members that hold them are destroyed only after the body. Card slots go
   // first; their descriptions may themselves hold counted references to other slot descriptions.
   Zef::Releasing releasing;
   cardSlotDelAll();
   powerSupplySlotDelAll();
   fanTraySlotDelAll();
   cardplaneDel();
   supportedPortNumberingDelAll();
}

// The string arrives by value and is moved on, so a caller that passes a temporary pays for no
// extra copy. The address setters below take a const reference and have nothing to move.
void Chassis::sidIs(Zef::String8 v) { Zef::set(*this, Attr::sid, std::move(v)); }
void Chassis::hwApiIs(Zef::String8 v) { Zef::set(*this, Attr::hwApi, std::move(v)); }
void Chassis::minAddrIs(Dovik::EthAddr const& v) { Zef::set(*this, Attr::minAddr, v); }
void Chassis::maxAddrIs(Dovik::EthAddr const& v) { Zef::set(*this, Attr::maxAddr, v); }
void Chassis::systemMacAddrIs(Dovik::EthAddr const& v) { Zef::set(*this, Attr::systemMacAddr, v); }

Zef::Ptr<CardSlotDesc> Chassis::cardSlot(SlotId id) { return Zef::lookup(*this, Attr::cardSlot, id); }
// A const chassis gives out only pointers to const, so a reader cannot change a slot description
// through this overload.
Zef::Ptr<CardSlotDesc const> Chassis::cardSlot(SlotId id) const {
   return Zef::lookup(*this, Attr::cardSlot, id);
}
// A CardSlotDesc starts with its logical slot id equal to the id it is built with; use
// logicalSlotIdIs on the result where the two differ.
Zef::Ptr<CardSlotDesc> Chassis::newCardSlot(SlotId id) { return Zef::make(*this, Attr::cardSlot, id); }
Zef::ValidPtr<CardSlotDesc> Chassis::cardSlotIs(SlotId id) {
   return Zef::findOrCreate(*this, Attr::cardSlot, id);
}
// Removal ends the chassis's hold on the description, not necessarily its life: a Card can keep a
// counted reference to it as its slotDesc.
Zef::Ptr<CardSlotDesc> Chassis::cardSlotDel(SlotId id) { return Zef::remove(*this, Attr::cardSlot, id); }
Zef::Ptr<CardSlotDesc> Chassis::cardSlotDel(CardSlotMap::Iterator& it) {
   return Zef::remove(*this, Attr::cardSlot, it);
}
void Chassis::cardSlotDelAll() { Zef::removeAll(*this, Attr::cardSlot); }
void Chassis::cardSlotNotify(SlotId id) { Zef::notifyMember(*this, Attr::cardSlot, id); }

// Power supply slots are plain SlotDesc objects, so reading the id of one counts no access, unlike
// reading it through a non-const card slot description.
Zef::Ptr<SlotDesc> Chassis::powerSupplySlot(SlotId id) {
   return Zef::lookup(*this, Attr::powerSupplySlot, id);
}
Zef::Ptr<SlotDesc const> Chassis::powerSupplySlot(SlotId id) const {
   return Zef::lookup(*this, Attr::powerSupplySlot, id);
}
Zef::Ptr<SlotDesc> Chassis::newPowerSupplySlot(SlotId id) {
   return Zef::make(*this, Attr::powerSupplySlot, id);
}
Zef::ValidPtr<SlotDesc> Chassis::powerSupplySlotIs(SlotId id) {
   return Zef::findOrCreate(*this, Attr::powerSupplySlot, id);
}
Zef::Ptr<SlotDesc> Chassis::powerSupplySlotDel(SlotId id) {
   return Zef::remove(*this, Attr::powerSupplySlot, id);
}
Zef::Ptr<SlotDesc> Chassis::powerSupplySlotDel(PowerSupplySlotMap::Iterator& it) {
   return Zef::remove(*this, Attr::powerSupplySlot, it);
}
void Chassis::powerSupplySlotDelAll() { Zef::removeAll(*this, Attr::powerSupplySlot); }
void Chassis::powerSupplySlotNotify(SlotId id) { Zef::notifyMember(*this, Attr::powerSupplySlot, id); }

// These slots are keyed by SlotId and belong to the chassis. The fan-tray entries of a
// CardSlotDesc share the name but are keyed by an eight-bit number and own nothing.
Zef::Ptr<FanTraySlotDesc> Chassis::fanTraySlot(SlotId id) {
   return Zef::lookup(*this, Attr::fanTraySlot, id);
}
Zef::Ptr<FanTraySlotDesc const> Chassis::fanTraySlot(SlotId id) const {
   return Zef::lookup(*this, Attr::fanTraySlot, id);
}
Zef::Ptr<FanTraySlotDesc> Chassis::newFanTraySlot(SlotId id) {
   return Zef::make(*this, Attr::fanTraySlot, id);
}
Zef::ValidPtr<FanTraySlotDesc> Chassis::fanTraySlotIs(SlotId id) {
   return Zef::findOrCreate(*this, Attr::fanTraySlot, id);
}
Zef::Ptr<FanTraySlotDesc> Chassis::fanTraySlotDel(SlotId id) {
   return Zef::remove(*this, Attr::fanTraySlot, id);
}
Zef::Ptr<FanTraySlotDesc> Chassis::fanTraySlotDel(FanTraySlotMap::Iterator& it) {
   return Zef::remove(*this, Attr::fanTraySlot, it);
}
void Chassis::fanTraySlotDelAll() { Zef::removeAll(*this, Attr::fanTraySlot); }
void Chassis::fanTraySlotNotify(SlotId id) { Zef::notifyMember(*this, Attr::fanTraySlot, id); }

Zef::Ptr<Cardplane> Chassis::newCardplane(Zef::Name name) { return Zef::make(*this, Attr::cardplane, name); }
// Uses Zef::set where the keyed children use findOrCreate, because there is one cardplane and no
// map to search. The name is handed to the child and does not choose among several.
Zef::ValidPtr<Cardplane> Chassis::cardplaneIs(Zef::Name name) {
   return Zef::set(*this, Attr::cardplane, name);
}
// Needs no name, since at most one cardplane can be there. The destructor calls it as well and
// ignores the returned pointer.
Zef::Ptr<Cardplane> Chassis::cardplaneDel() { return Zef::remove(*this, Attr::cardplane); }

void Chassis::errDisableOnXcvrOverheatIs(bool v) { Zef::set(*this, Attr::errDisableOnXcvrOverheat, v); }
void Chassis::multiplePortNumberingsSupportedIs(bool v) {
   Zef::set(*this, Attr::multiplePortNumberingsSupported, v);
}

Zef::Ptr<PortNumberingScheme> Chassis::supportedPortNumbering(Zef::Name const& name) {
   return Zef::lookup(*this, Attr::supportedPortNumbering, name);
}
Zef::Ptr<PortNumberingScheme const> Chassis::supportedPortNumbering(Zef::Name const& name) const {
   return Zef::lookup(*this, Attr::supportedPortNumbering, name);
}
Zef::Ptr<PortNumberingScheme> Chassis::newSupportedPortNumbering(Zef::Name name) {
   return Zef::make(*this, Attr::supportedPortNumbering, name);
}
Zef::ValidPtr<PortNumberingScheme> Chassis::supportedPortNumberingIs(Zef::Name name) {
   return Zef::findOrCreate(*this, Attr::supportedPortNumbering, name);
}
// The returned pointer is a reference of the caller's own, so the scheme stays usable for as long
// as the caller keeps it.
Zef::Ptr<PortNumberingScheme> Chassis::supportedPortNumberingDel(Zef::Name name) {
   return Zef::remove(*this, Attr::supportedPortNumbering, name);
}
Zef::Ptr<PortNumberingScheme> Chassis::supportedPortNumberingDel(SupportedPortNumberingMap::Iterator& it) {
   return Zef::remove(*this, Attr::supportedPortNumbering, it);
}
void Chassis::supportedPortNumberingDelAll() { Zef::removeAll(*this, Attr::supportedPortNumbering); }
void Chassis::supportedPortNumberingNotify(Zef::Name name) {
   Zef::notifyMember(*this, Attr::supportedPortNumbering, name);
}

void Chassis::hwEpochIs(Zef::String8 v) { Zef::set(*this, Attr::hwEpoch, std::move(v)); }

}  // namespace Inventory
