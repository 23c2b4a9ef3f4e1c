#pragma once

#include <Inventory/model/CardConnectorNum.h>
#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/CardToPlaneConnector.h>
#include <Inventory/model/DaughterCard.h>
#include <Siblings/FruBase.h>
#include <Siblings/SlotId.h>

namespace Inventory {

// A card plugged into one slot of the system, keyed by that slot; its name is
// empty. It owns its connectors to the cardplane and its daughter cards.
class ZEF_EXPORT Card : public FruBase {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using ZefSuboptimalSlots = Zef::ValueRecord<Zef::String8, bool>;
   using SuboptimalSlotsMap = Zef::HashMap<ZefSuboptimalSlots, Zef::String8>;
   using ConnectorMap = Zef::HashMap<CardToPlaneConnector, CardConnectorNum>;
   using DaughterCardMap = Zef::HashMap<DaughterCard, Zef::Name>;

   explicit Card(SlotId slot) noexcept : FruBase(Zef::Name()), slot_(slot) {}

   // The key. Read through a non-const card it counts an access; through a const one nothing.
   SlotId slot() const noexcept { return slot_; }
   SlotId slot() noexcept {
      zefAccessCountInc();
      return slot_;
   }
   // The key as an orphan message reads it.
   SlotId zefKey() noexcept { return slot(); }
   SlotId const& zefMapKey() const noexcept { return slot_; }

   // The description of the card's slot; a counted reference that may be null.
   Zef::Ptr<CardSlotDesc> const& slotDesc() const noexcept { return slotDesc_; }
   void slotDescIs(Zef::Ptr<CardSlotDesc> const& desc);

   // Suboptimal slots: a flag per slot name. Absent names read as false.
   bool suboptimalSlots(Zef::String8 const& key) const;
   SuboptimalSlotsMap::Iterator suboptimalSlotsIter() const { return suboptimalSlots_.iterator(); }
   Zef::Ptr<ZefSuboptimalSlots> newSuboptimalSlots(Zef::String8 key, bool value);
   void suboptimalSlotsIs(Zef::String8 key, bool value);
   bool suboptimalSlotsDel(Zef::String8 key);
   bool suboptimalSlotsDel(SuboptimalSlotsMap::Iterator& it);
   void suboptimalSlotsDelAll();
   void suboptimalSlotsNotify(Zef::String8 key);

   Zef::String8 const& cardType() const noexcept { return cardType_; }
   void cardTypeIs(Zef::String8 v);

   // Connectors to the cardplane, keyed by their number.
   Zef::Ptr<CardToPlaneConnector> connector(CardConnectorNum num);
   Zef::Ptr<CardToPlaneConnector const> connector(CardConnectorNum num) const;
   ConnectorMap::Iterator connectorIter() const { return connector_.iterator(); }
   Zef::Ptr<CardToPlaneConnector> newConnector(CardConnectorNum num);
   Zef::ValidPtr<CardToPlaneConnector> connectorIs(CardConnectorNum num);
   Zef::Ptr<CardToPlaneConnector> connectorDel(CardConnectorNum num);
   Zef::Ptr<CardToPlaneConnector> connectorDel(ConnectorMap::Iterator& it);
   void connectorDelAll();
   void connectorNotify(CardConnectorNum num);

   Zef::String8 const& fdlHash() const noexcept { return fdlHash_; }
   void fdlHashIs(Zef::String8 v);

   Fru::GenerationId generationIdMarker() const noexcept { return generationIdMarker_; }
   void generationIdMarkerIs(Fru::GenerationId v);
   // Adds delta (wrapping), counts an access and answers the new value.
   Fru::GenerationId generationIdMarkerInc(Fru::GenerationId delta);

   // Daughter cards, keyed by their name.
   Zef::Ptr<DaughterCard> daughterCard(Zef::Name const& name);
   Zef::Ptr<DaughterCard const> daughterCard(Zef::Name const& name) const;
   DaughterCardMap::Iterator daughterCardIter() const { return daughterCard_.iterator(); }
   Zef::Ptr<DaughterCard> newDaughterCard(Zef::Name name);
   Zef::ValidPtr<DaughterCard> daughterCardIs(Zef::Name name);
   Zef::Ptr<DaughterCard> daughterCardDel(Zef::Name name);
   Zef::Ptr<DaughterCard> daughterCardDel(DaughterCardMap::Iterator& it);
   void daughterCardDelAll();
   void daughterCardNotify(Zef::Name name);

   Zef::String8 const& hwEpoch() const noexcept { return hwEpoch_; }
   void hwEpochIs(Zef::String8 v);

protected:
   // Detaches and announces the connectors, then the daughter cards.
   ~Card() override;

private:
   SlotId slot_;
   Zef::Ptr<CardSlotDesc> slotDesc_;
   SuboptimalSlotsMap suboptimalSlots_;
   Zef::String8 cardType_;
   ConnectorMap connector_;
   Zef::String8 fdlHash_;
   Fru::GenerationId generationIdMarker_;
   DaughterCardMap daughterCard_;
   Zef::String8 hwEpoch_;
};

// A new card that belongs to no system.
ZEF_EXPORT Zef::Ptr<Card> cardFactory(SlotId slot);

class ZEF_EXPORT Card::NotifieeConst : public Zef::NotifieeFor<Card, FruBase::NotifieeConst> {
public:
   virtual void onSlotDesc() {}
   virtual void onSuboptimalSlots(Zef::String8) {}
   virtual void onSuboptimalSlotszefImmediate() {}
   virtual void onSuboptimalSlots() {}
   virtual void onCardType() {}
   virtual void onConnector(CardConnectorNum) {}
   virtual void onConnectorzefImmediate() {}
   virtual void onConnector() {}
   virtual void onFdlHash() {}
   virtual void onGenerationIdMarker() {}
   virtual void onDaughterCard(Zef::Name) {}
   virtual void onDaughterCardzefImmediate() {}
   virtual void onDaughterCard() {}
   virtual void onHwEpoch() {}
};

class ZEF_EXPORT Card::Notifiee : public Zef::NotifieeMutable<Card, Card::NotifieeConst> {};

struct Card::Attr {
   using C = Card;
   using R = C::NotifieeConst;
   static constexpr Zef::AttrInfo slot{514, "slot"};
   static constexpr Zef::Scalar<&C::slotDesc_, &R::onSlotDesc> slotDesc{{515, "slotDesc"}};
   static constexpr Zef::ValueMap<&C::suboptimalSlots_,
                                  static_cast<void (R::*)(Zef::String8)>(&R::onSuboptimalSlots)>
       suboptimalSlots{{516, "suboptimalSlots"}};
   static constexpr Zef::Scalar<&C::cardType_, &R::onCardType> cardType{{517, "cardType"}};
   static constexpr Zef::Children<&C::connector_, static_cast<void (R::*)(CardConnectorNum)>(&R::onConnector)>
       connector{{518, "connector"}};
   static constexpr Zef::Scalar<&C::fdlHash_, &R::onFdlHash> fdlHash{{519, "fdlHash"}};
   static constexpr Zef::Scalar<&C::generationIdMarker_, &R::onGenerationIdMarker> generationIdMarker{
       {520, "generationIdMarker"}};
   static constexpr Zef::Children<&C::daughterCard_, static_cast<void (R::*)(Zef::Name)>(&R::onDaughterCard)>
       daughterCard{{521, "daughterCard"}};
   static constexpr Zef::Scalar<&C::hwEpoch_, &R::onHwEpoch> hwEpoch{{522, "hwEpoch"}};
};

}  // namespace Inventory
