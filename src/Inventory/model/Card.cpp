#include <Inventory/model/Card.h>

#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/CardToPlaneConnector.h>
#include <Inventory/model/DaughterCard.h>

namespace Inventory {

Card::~Card() {
   Zef::Releasing releasing;
   connectorDelAll();
   daughterCardDelAll();
}

Zef::Ptr<Card> cardFactory(SlotId slot) { return Zef::create<Card>(slot); }

void Card::slotDescIs(Zef::Ptr<CardSlotDesc> const& desc) { Zef::set(*this, Attr::slotDesc, desc); }

bool Card::suboptimalSlots(Zef::String8 const& key) const {
   return Zef::lookup(*this, Attr::suboptimalSlots, key);
}
Zef::Ptr<Card::ZefSuboptimalSlots> Card::newSuboptimalSlots(Zef::String8 key, bool value) {
   return Zef::make(*this, Attr::suboptimalSlots, std::move(key), value);
}
void Card::suboptimalSlotsIs(Zef::String8 key, bool value) {
   Zef::set(*this, Attr::suboptimalSlots, std::move(key), value);
}
bool Card::suboptimalSlotsDel(Zef::String8 key) { return Zef::remove(*this, Attr::suboptimalSlots, key); }
bool Card::suboptimalSlotsDel(SuboptimalSlotsMap::Iterator& it) {
   return Zef::remove(*this, Attr::suboptimalSlots, it);
}
void Card::suboptimalSlotsDelAll() { Zef::removeAll(*this, Attr::suboptimalSlots); }
void Card::suboptimalSlotsNotify(Zef::String8 key) { Zef::notifyMember(*this, Attr::suboptimalSlots, key); }

void Card::cardTypeIs(Zef::String8 v) { Zef::set(*this, Attr::cardType, std::move(v)); }

Zef::Ptr<CardToPlaneConnector> Card::connector(CardConnectorNum num) {
   return Zef::lookup(*this, Attr::connector, num);
}
Zef::Ptr<CardToPlaneConnector const> Card::connector(CardConnectorNum num) const {
   return Zef::lookup(*this, Attr::connector, num);
}
Zef::Ptr<CardToPlaneConnector> Card::newConnector(CardConnectorNum num) {
   return Zef::make(*this, Attr::connector, num);
}
Zef::ValidPtr<CardToPlaneConnector> Card::connectorIs(CardConnectorNum num) {
   return Zef::findOrCreate(*this, Attr::connector, num);
}
Zef::Ptr<CardToPlaneConnector> Card::connectorDel(CardConnectorNum num) {
   return Zef::remove(*this, Attr::connector, num);
}
Zef::Ptr<CardToPlaneConnector> Card::connectorDel(ConnectorMap::Iterator& it) {
   return Zef::remove(*this, Attr::connector, it);
}
void Card::connectorDelAll() { Zef::removeAll(*this, Attr::connector); }
void Card::connectorNotify(CardConnectorNum num) { Zef::notifyMember(*this, Attr::connector, num); }

void Card::fdlHashIs(Zef::String8 v) { Zef::set(*this, Attr::fdlHash, std::move(v)); }

void Card::generationIdMarkerIs(Fru::GenerationId v) { Zef::set(*this, Attr::generationIdMarker, v); }
Fru::GenerationId Card::generationIdMarkerInc(Fru::GenerationId delta) {
   return Zef::add(*this, Attr::generationIdMarker, delta);
}

Zef::Ptr<DaughterCard> Card::daughterCard(Zef::Name const& name) {
   return Zef::lookup(*this, Attr::daughterCard, name);
}
Zef::Ptr<DaughterCard const> Card::daughterCard(Zef::Name const& name) const {
   return Zef::lookup(*this, Attr::daughterCard, name);
}
Zef::Ptr<DaughterCard> Card::newDaughterCard(Zef::Name name) {
   return Zef::make(*this, Attr::daughterCard, name);
}
Zef::ValidPtr<DaughterCard> Card::daughterCardIs(Zef::Name name) {
   return Zef::findOrCreate(*this, Attr::daughterCard, name);
}
Zef::Ptr<DaughterCard> Card::daughterCardDel(Zef::Name name) {
   return Zef::remove(*this, Attr::daughterCard, name);
}
Zef::Ptr<DaughterCard> Card::daughterCardDel(DaughterCardMap::Iterator& it) {
   return Zef::remove(*this, Attr::daughterCard, it);
}
void Card::daughterCardDelAll() { Zef::removeAll(*this, Attr::daughterCard); }
void Card::daughterCardNotify(Zef::Name name) { Zef::notifyMember(*this, Attr::daughterCard, name); }

void Card::hwEpochIs(Zef::String8 v) { Zef::set(*this, Attr::hwEpoch, std::move(v)); }

}  // namespace Inventory
