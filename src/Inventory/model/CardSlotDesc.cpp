/*
 * Changes to a card slot description go through Zef helpers, with an Attr entry selecting the
 * field and its reactor callback. Fan-tray entries only refer to slot descriptions, so a new entry
 * takes its reference from the caller instead of creating a child.
 */
#include <Inventory/model/CardSlotDesc.h>

namespace Inventory {

CardSlotDesc::~CardSlotDesc() = default;

void CardSlotDesc::logicalSlotIdIs(SlotId v) { Zef::set(*this, Attr::logicalSlotId, v); }

// The key is eight bits wide, so an argument of 258 arrives here as 2.
Zef::Ptr<SlotDesc> CardSlotDesc::fanTraySlot(std::uint8_t key) {
   return Zef::lookup(*this, Attr::fanTraySlot, key);
}
Zef::Ptr<SlotDesc const> CardSlotDesc::fanTraySlot(std::uint8_t key) const {
   return Zef::lookup(*this, Attr::fanTraySlot, key);
}
Zef::Ptr<CardSlotDesc::ZefFanTraySlot> CardSlotDesc::newFanTraySlot(std::uint8_t key,
                                                                    Zef::Ptr<SlotDesc> const& value) {
   return Zef::make(*this, Attr::fanTraySlot, key, value);
}
void CardSlotDesc::fanTraySlotIs(std::uint8_t key, Zef::Ptr<SlotDesc> const& value) {
   // Without this branch a null reference would go on to Zef::set as a value. newFanTraySlot has
   // no such branch and passes its value on as given.
   if (!value) {
      fanTraySlotDel(key);
      return;
   }
   Zef::set(*this, Attr::fanTraySlot, key, value);
}
Zef::Ptr<SlotDesc> CardSlotDesc::fanTraySlotDel(std::uint8_t key) {
   return Zef::remove(*this, Attr::fanTraySlot, key);
}
Zef::Ptr<SlotDesc> CardSlotDesc::fanTraySlotDel(FanTraySlotMap::Iterator& it) {
   return Zef::remove(*this, Attr::fanTraySlot, it);
}
void CardSlotDesc::fanTraySlotDelAll() { Zef::removeAll(*this, Attr::fanTraySlot); }
void CardSlotDesc::fanTraySlotNotify(std::uint8_t key) { Zef::notifyMember(*this, Attr::fanTraySlot, key); }

void CardSlotDesc::ptpTimeSyncDelayOffsetIs(std::int64_t v) {
   Zef::set(*this, Attr::ptpTimeSyncDelayOffset, v);
}

}  // namespace Inventory
