#pragma once

#include <cstdint>

#include <Siblings/SlotDesc.h>
#include <Siblings/SlotId.h>
#include <Zef/entity/Attribute.h>

namespace Inventory {

// The description of a card slot of a chassis, keyed by its slot id. Besides
// what every slot description carries, it names the slot's logical id, the
// fan-tray slots that cool it and the slot's PTP time-sync delay offset.
// Its reactors register on the list of its SlotDesc part.
class ZEF_EXPORT CardSlotDesc : public SlotDesc {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   // A fan-tray slot entry refers to a slot description without owning it: the
   // entry holds one counted reference and never becomes its parent.
   using ZefFanTraySlot = Zef::ValueRecord<std::uint8_t, Zef::Ptr<SlotDesc>>;
   using FanTraySlotMap = Zef::HashMap<ZefFanTraySlot, std::uint8_t>;

   // The logical slot id starts equal to the slot's own id.
   explicit CardSlotDesc(SlotId id) : SlotDesc(id), logicalSlotId_(id) {}

   // The key. Read through a non-const description it counts an access (a
   // plain slot description's does not); through a const one nothing.
   SlotId id() const noexcept { return SlotDesc::id(); }
   SlotId id() noexcept {
      zefAccessCountInc();
      return SlotDesc::id();
   }
   // The key as an orphan message reads it.
   SlotId zefKey() noexcept { return id(); }

   SlotId logicalSlotId() const noexcept { return logicalSlotId_; }
   void logicalSlotIdIs(SlotId v);

   // Fan-tray slots by number; an absent number reads as null. The non-const
   // look-up counts an access whether or not the number is present.
   Zef::Ptr<SlotDesc> fanTraySlot(std::uint8_t key);
   Zef::Ptr<SlotDesc const> fanTraySlot(std::uint8_t key) const;
   FanTraySlotMap::Iterator fanTraySlotIter() const { return fanTraySlot_.iterator(); }
   Zef::Ptr<ZefFanTraySlot> newFanTraySlot(std::uint8_t key, Zef::Ptr<SlotDesc> const& value);
   // Entries compare by identity of the referenced description. A null value
   // removes the entry (and does nothing for an absent number).
   void fanTraySlotIs(std::uint8_t key, Zef::Ptr<SlotDesc> const& value);
   // Answers the removed reference, null when absent.
   Zef::Ptr<SlotDesc> fanTraySlotDel(std::uint8_t key);
   Zef::Ptr<SlotDesc> fanTraySlotDel(FanTraySlotMap::Iterator& it);
   void fanTraySlotDelAll();
   void fanTraySlotNotify(std::uint8_t key);

   std::int64_t ptpTimeSyncDelayOffset() const noexcept { return ptpTimeSyncDelayOffset_; }
   void ptpTimeSyncDelayOffsetIs(std::int64_t v);

protected:
   // Drops the fan-tray slot entries without announcing them: they own nothing.
   ~CardSlotDesc() override;

private:
   SlotId logicalSlotId_;
   FanTraySlotMap fanTraySlot_;
   std::int64_t ptpTimeSyncDelayOffset_ = 0;
};

class ZEF_EXPORT CardSlotDesc::NotifieeConst
    : public Zef::NotifieeFor<CardSlotDesc, SlotDesc::NotifieeConst> {
public:
   virtual void onLogicalSlotId() {}
   virtual void onFanTraySlot(std::uint8_t) {}
   virtual void onFanTraySlotzefImmediate() {}
   virtual void onFanTraySlot() {}
   virtual void onPtpTimeSyncDelayOffset() {}
};

class ZEF_EXPORT CardSlotDesc::Notifiee
    : public Zef::NotifieeMutable<CardSlotDesc, CardSlotDesc::NotifieeConst> {};

struct CardSlotDesc::Attr {
   using C = CardSlotDesc;
   using R = C::NotifieeConst;
   static constexpr Zef::Scalar<&C::logicalSlotId_, &R::onLogicalSlotId> logicalSlotId{
       {386, "logicalSlotId"}};
   static constexpr Zef::ValueMap<&C::fanTraySlot_, static_cast<void (R::*)(std::uint8_t)>(&R::onFanTraySlot)>
       fanTraySlot{{387, "fanTraySlot"}};
   static constexpr Zef::Scalar<&C::ptpTimeSyncDelayOffset_, &R::onPtpTimeSyncDelayOffset>
       ptpTimeSyncDelayOffset{{388, "ptpTimeSyncDelayOffset"}};
};

}  // namespace Inventory
