#pragma once

#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/FanTraySlotDesc.h>
#include <Siblings/Children.h>
#include <Siblings/FruBase.h>
#include <Siblings/SlotDesc.h>
#include <Siblings/SlotId.h>
#include <Siblings/ValueTypes.h>
#include <Zef/entity/Attribute.h>

namespace Inventory {

class Cardplane;

// The chassis of a modular system, identified by its name. It owns the
// descriptions of its card, power-supply and fan-tray slots (keyed by slot id),
// its one cardplane and the port-numbering schemes it supports (keyed by name).
// Its reactors register on the list of its ComponentBase part.
class ZEF_EXPORT Chassis : public FruBase {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using CardSlotMap = Zef::HashMap<CardSlotDesc, SlotId>;
   using PowerSupplySlotMap = Zef::HashMap<SlotDesc, SlotId>;
   using FanTraySlotMap = Zef::HashMap<FanTraySlotDesc, SlotId>;
   // A scheme has no chain link of its own: the map holds it through a record.
   using ZefSupportedPortNumbering = Zef::EntityRecord<PortNumberingScheme>;
   using SupportedPortNumberingMap = Zef::HashMap<ZefSupportedPortNumbering, Zef::Name>;

   explicit Chassis(Zef::Name name) noexcept;

   Zef::String8 const& sid() const noexcept { return sid_; }
   void sidIs(Zef::String8 v);
   Zef::String8 const& hwApi() const noexcept { return hwApi_; }
   void hwApiIs(Zef::String8 v);
   Dovik::EthAddr const& minAddr() const noexcept { return minAddr_; }
   void minAddrIs(Dovik::EthAddr const& v);
   Dovik::EthAddr const& maxAddr() const noexcept { return maxAddr_; }
   void maxAddrIs(Dovik::EthAddr const& v);
   Dovik::EthAddr const& systemMacAddr() const noexcept { return systemMacAddr_; }
   void systemMacAddrIs(Dovik::EthAddr const& v);

   // Card slots, keyed by their slot id.
   Zef::Ptr<CardSlotDesc> cardSlot(SlotId id);
   Zef::Ptr<CardSlotDesc const> cardSlot(SlotId id) const;
   CardSlotMap::Iterator cardSlotIter() const { return cardSlot_.iterator(); }
   Zef::Ptr<CardSlotDesc> newCardSlot(SlotId id);
   Zef::ValidPtr<CardSlotDesc> cardSlotIs(SlotId id);
   Zef::Ptr<CardSlotDesc> cardSlotDel(SlotId id);
   Zef::Ptr<CardSlotDesc> cardSlotDel(CardSlotMap::Iterator& it);
   void cardSlotDelAll();
   void cardSlotNotify(SlotId id);

   // Power-supply slots, plain slot descriptions keyed by their slot id.
   Zef::Ptr<SlotDesc> powerSupplySlot(SlotId id);
   Zef::Ptr<SlotDesc const> powerSupplySlot(SlotId id) const;
   PowerSupplySlotMap::Iterator powerSupplySlotIter() const { return powerSupplySlot_.iterator(); }
   Zef::Ptr<SlotDesc> newPowerSupplySlot(SlotId id);
   Zef::ValidPtr<SlotDesc> powerSupplySlotIs(SlotId id);
   Zef::Ptr<SlotDesc> powerSupplySlotDel(SlotId id);
   Zef::Ptr<SlotDesc> powerSupplySlotDel(PowerSupplySlotMap::Iterator& it);
   void powerSupplySlotDelAll();
   void powerSupplySlotNotify(SlotId id);

   // Fan-tray slots, keyed by their slot id.
   Zef::Ptr<FanTraySlotDesc> fanTraySlot(SlotId id);
   Zef::Ptr<FanTraySlotDesc const> fanTraySlot(SlotId id) const;
   FanTraySlotMap::Iterator fanTraySlotIter() const { return fanTraySlot_.iterator(); }
   Zef::Ptr<FanTraySlotDesc> newFanTraySlot(SlotId id);
   Zef::ValidPtr<FanTraySlotDesc> fanTraySlotIs(SlotId id);
   Zef::Ptr<FanTraySlotDesc> fanTraySlotDel(SlotId id);
   Zef::Ptr<FanTraySlotDesc> fanTraySlotDel(FanTraySlotMap::Iterator& it);
   void fanTraySlotDelAll();
   void fanTraySlotNotify(SlotId id);

   // The cardplane: one child identified by its name.
   Zef::Ptr<Cardplane> const& cardplane() const noexcept { return cardplane_; }
   Zef::Ptr<Cardplane> newCardplane(Zef::Name name);
   // Keeps a cardplane of that name; otherwise replaces it by a new one.
   Zef::ValidPtr<Cardplane> cardplaneIs(Zef::Name name);
   Zef::Ptr<Cardplane> cardplaneDel();

   bool errDisableOnXcvrOverheat() const noexcept { return errDisableOnXcvrOverheat_; }
   void errDisableOnXcvrOverheatIs(bool v);
   bool multiplePortNumberingsSupported() const noexcept { return multiplePortNumberingsSupported_; }
   void multiplePortNumberingsSupportedIs(bool v);

   // Supported port-numbering schemes, keyed by their name. The operations
   // answer the schemes, never their records.
   Zef::Ptr<PortNumberingScheme> supportedPortNumbering(Zef::Name const& name);
   Zef::Ptr<PortNumberingScheme const> supportedPortNumbering(Zef::Name const& name) const;
   SupportedPortNumberingMap::Iterator supportedPortNumberingIter() const {
      return supportedPortNumbering_.iterator();
   }
   // A new scheme of this name, stored in the map and attached to this chassis;
   // counts and announces nothing.
   Zef::Ptr<PortNumberingScheme> newSupportedPortNumbering(Zef::Name name);
   Zef::ValidPtr<PortNumberingScheme> supportedPortNumberingIs(Zef::Name name);
   Zef::Ptr<PortNumberingScheme> supportedPortNumberingDel(Zef::Name name);
   Zef::Ptr<PortNumberingScheme> supportedPortNumberingDel(SupportedPortNumberingMap::Iterator& it);
   void supportedPortNumberingDelAll();
   void supportedPortNumberingNotify(Zef::Name name);

   Zef::String8 const& hwEpoch() const noexcept { return hwEpoch_; }
   void hwEpochIs(Zef::String8 v);

protected:
   // Detaches and announces the card, power-supply and fan-tray slots, the
   // cardplane and the port-numbering schemes, in that order.
   ~Chassis() override;

private:
   Zef::String8 sid_;
   Zef::String8 hwApi_;
   Dovik::EthAddr minAddr_;
   Dovik::EthAddr maxAddr_;
   Dovik::EthAddr systemMacAddr_;
   CardSlotMap cardSlot_;
   PowerSupplySlotMap powerSupplySlot_;
   FanTraySlotMap fanTraySlot_;
   Zef::Ptr<Cardplane> cardplane_;
   bool errDisableOnXcvrOverheat_ = false;
   bool multiplePortNumberingsSupported_ = false;
   SupportedPortNumberingMap supportedPortNumbering_;
   Zef::String8 hwEpoch_;
};

class ZEF_EXPORT Chassis::NotifieeConst : public Zef::NotifieeFor<Chassis, FruBase::NotifieeConst> {
public:
   virtual void onSid() {}
   virtual void onHwApi() {}
   virtual void onMinAddr() {}
   virtual void onMaxAddr() {}
   virtual void onSystemMacAddr() {}
   virtual void onCardSlot(SlotId) {}
   virtual void onCardSlotzefImmediate() {}
   virtual void onCardSlot() {}
   virtual void onPowerSupplySlot(SlotId) {}
   virtual void onPowerSupplySlotzefImmediate() {}
   virtual void onPowerSupplySlot() {}
   virtual void onFanTraySlot(SlotId) {}
   virtual void onFanTraySlotzefImmediate() {}
   virtual void onFanTraySlot() {}
   virtual void onCardplane() {}
   virtual void onErrDisableOnXcvrOverheat() {}
   virtual void onMultiplePortNumberingsSupported() {}
   virtual void onSupportedPortNumbering(Zef::Name) {}
   virtual void onSupportedPortNumberingzefImmediate() {}
   virtual void onSupportedPortNumbering() {}
   virtual void onHwEpoch() {}
};

class ZEF_EXPORT Chassis::Notifiee : public Zef::NotifieeMutable<Chassis, Chassis::NotifieeConst> {};

struct Chassis::Attr {
   using C = Chassis;
   using R = C::NotifieeConst;
   static constexpr Zef::Scalar<&C::sid_, &R::onSid> sid{{514, "sid"}};
   static constexpr Zef::Scalar<&C::hwApi_, &R::onHwApi> hwApi{{515, "hwApi"}};
   static constexpr Zef::Scalar<&C::minAddr_, &R::onMinAddr> minAddr{{516, "minAddr"}};
   static constexpr Zef::Scalar<&C::maxAddr_, &R::onMaxAddr> maxAddr{{517, "maxAddr"}};
   static constexpr Zef::Scalar<&C::systemMacAddr_, &R::onSystemMacAddr> systemMacAddr{
       {518, "systemMacAddr"}};
   static constexpr Zef::Children<&C::cardSlot_, static_cast<void (R::*)(SlotId)>(&R::onCardSlot)> cardSlot{
       {519, "cardSlot"}};
   static constexpr Zef::Children<&C::powerSupplySlot_,
                                  static_cast<void (R::*)(SlotId)>(&R::onPowerSupplySlot)>
       powerSupplySlot{{520, "powerSupplySlot"}};
   static constexpr Zef::Children<&C::fanTraySlot_, static_cast<void (R::*)(SlotId)>(&R::onFanTraySlot)>
       fanTraySlot{{521, "fanTraySlot"}};
   static constexpr Zef::SingleChild<&C::cardplane_, &R::onCardplane> cardplane{{522, "cardplane"}};
   static constexpr Zef::Scalar<&C::errDisableOnXcvrOverheat_, &R::onErrDisableOnXcvrOverheat>
       errDisableOnXcvrOverheat{{523, "errDisableOnXcvrOverheat"}};
   static constexpr Zef::Scalar<&C::multiplePortNumberingsSupported_, &R::onMultiplePortNumberingsSupported>
       multiplePortNumberingsSupported{{524, "multiplePortNumberingsSupported"}};
   static constexpr Zef::WrappedChildren<&C::supportedPortNumbering_,
                                         static_cast<void (R::*)(Zef::Name)>(&R::onSupportedPortNumbering)>
       supportedPortNumbering{{525, "supportedPortNumbering"}};
   static constexpr Zef::Scalar<&C::hwEpoch_, &R::onHwEpoch> hwEpoch{{526, "hwEpoch"}};
};

}  // namespace Inventory
