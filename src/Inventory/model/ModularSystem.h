#pragma once

#include <Inventory/model/Card.h>
#include <Inventory/model/Chassis.h>
#include <Siblings/SlotId.h>
#include <Siblings/ValueTypes.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace Inventory {

// The root of the inventory: a named system with its chassis, its cards by
// slot, the roles of its ports, a validity flag and a generation marker.
class ZEF_EXPORT ModularSystem : public Zef::Entity {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using ZefPortRole = Zef::ValueRecord<Zef::String8, Zef::String8>;
   using CardMap = Zef::HashMap<Card, SlotId>;
   using PortRoleMap = Zef::HashMap<ZefPortRole, Zef::String8>;

   explicit ModularSystem(Zef::Name name) noexcept : Entity(std::move(name)) {}

   // The chassis: one child identified by its name.
   Zef::Ptr<Chassis> const& chassis() const noexcept { return chassis_; }
   Zef::Ptr<Chassis> newChassis(Zef::Name name);
   // Keeps a chassis of that name; otherwise replaces it by a new one.
   Zef::ValidPtr<Chassis> chassisIs(Zef::Name name);
   Zef::Ptr<Chassis> chassisDel();

   // Cards, keyed by their slot.
   Zef::Ptr<Card> card(SlotId slot);
   Zef::Ptr<Card const> card(SlotId slot) const;
   CardMap::Iterator cardIter() const { return card_.iterator(); }
   Zef::Ptr<Card> newCard(SlotId slot);
   Zef::ValidPtr<Card> cardIs(SlotId slot);
   Zef::Ptr<Card> cardDel(SlotId slot);
   Zef::Ptr<Card> cardDel(CardMap::Iterator& it);
   void cardDelAll();
   void cardNotify(SlotId slot);

   // Port roles: a text per port name. Absent names read as the empty text.
   Zef::String8 portRole(Zef::String8 const& key) const;
   PortRoleMap::Iterator portRoleIter() const { return portRole_.iterator(); }
   Zef::Ptr<ZefPortRole> newPortRole(Zef::String8 key, Zef::String8 value);
   void portRoleIs(Zef::String8 key, Zef::String8 value);
   Zef::String8 portRoleDel(Zef::String8 key);
   Zef::String8 portRoleDel(PortRoleMap::Iterator& it);
   void portRoleDelAll();
   void portRoleNotify(Zef::String8 key);

   // Stored and counted on every call; never announced.
   bool valid() const noexcept { return valid_; }
   void validIs(bool v);

   Fru::GenerationId generationIdMarker() const noexcept { return generationIdMarker_; }
   void generationIdMarkerIs(Fru::GenerationId v);
   // Adds delta (wrapping), counts an access and answers the new value.
   Fru::GenerationId generationIdMarkerInc(Fru::GenerationId delta);

protected:
   // Detaches and announces the chassis, then every card.
   ~ModularSystem() override;

private:
   Zef::Ptr<Chassis> chassis_;
   CardMap card_;
   PortRoleMap portRole_;
   bool valid_ = false;
   Fru::GenerationId generationIdMarker_;
};

// A new system that belongs to nothing.
ZEF_EXPORT Zef::Ptr<ModularSystem> modularSystemFactory(Zef::Name name);

class ZEF_EXPORT ModularSystem::NotifieeConst
    : public Zef::NotifieeFor<ModularSystem, Zef::Entity::NotifieeConst> {
public:
   virtual void onChassis() {}
   virtual void onCard(SlotId) {}
   virtual void onCardzefImmediate() {}
   virtual void onCard() {}
   virtual void onPortRole(Zef::String8) {}
   virtual void onPortRolezefImmediate() {}
   virtual void onPortRole() {}
   virtual void onGenerationIdMarker() {}
};

class ZEF_EXPORT ModularSystem::Notifiee
    : public Zef::NotifieeMutable<ModularSystem, ModularSystem::NotifieeConst> {};

struct ModularSystem::Attr {
   using C = ModularSystem;
   using R = C::NotifieeConst;
   static constexpr Zef::SingleChild<&C::chassis_, &R::onChassis> chassis{{258, "chassis"}};
   static constexpr Zef::Children<&C::card_, static_cast<void (R::*)(SlotId)>(&R::onCard)> card{
       {259, "card"}};
   static constexpr Zef::ValueMap<&C::portRole_, static_cast<void (R::*)(Zef::String8)>(&R::onPortRole)>
       portRole{{260, "portRole"}};
   static constexpr Zef::Flag<&C::valid_> valid{{261, "valid"}};
   static constexpr Zef::Scalar<&C::generationIdMarker_, &R::onGenerationIdMarker> generationIdMarker{
       {262, "generationIdMarker"}};
};

}  // namespace Inventory
