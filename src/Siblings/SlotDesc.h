/*
 * Describes a slot as an entity whose identity is fixed at construction and whose other values
 * change through setters. The id supplies both the entity's name and its map key, while the
 * setters use the constants in Attr to reach a member and its reactor method.
 */
#pragma once

#include <cstdint>

#include <Siblings/SlotId.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace Inventory {

// The description of one slot of a chassis, keyed by its slot id and named by
// the slot id's text. Card and fan-tray slot descriptions derive from it and
// announce through its reactor list.
class ZEF_EXPORT SlotDesc : public Zef::Entity {
public:
   class NotifieeConst;
   class Notifiee;
   struct Attr;

   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;

   // The base is initialised before id_, so the name has to come from the parameter and not from
   // the member. SlotId(7) gives an entity named "7".
   explicit SlotDesc(SlotId id) : Entity(Zef::Name(valueToStrep(id))), id_(id) {}

   SlotId id() const noexcept { return id_; }
   // Returns a reference to the member, which no method changes, so the key stays stable while the
   // description is filed in a map.
   SlotId const& zefMapKey() const noexcept { return id_; }
   Zef::String8 const& slotType() const noexcept { return slotType_; }
   std::uint32_t label() const noexcept { return label_; }
   Zef::String8 const& description() const noexcept { return description_; }
   Zef::String8 const& orientation() const noexcept { return orientation_; }

   void slotTypeIs(Zef::String8 v);
   void labelIs(std::uint32_t v);
   void descriptionIs(Zef::String8 v);
   void orientationIs(Zef::String8 v);

protected:
   ~SlotDesc() override;

private:
   SlotId id_;
   Zef::String8 slotType_;
   std::uint32_t label_ = 0;
   Zef::String8 description_;
   Zef::String8 orientation_;
};

class ZEF_EXPORT SlotDesc::NotifieeConst : public Zef::NotifieeFor<SlotDesc, Zef::Entity::NotifieeConst> {
public:
   virtual void onSlotType() {}
   virtual void onLabel() {}
   virtual void onDescription() {}
   virtual void onOrientation() {}
};

class ZEF_EXPORT SlotDesc::Notifiee : public Zef::NotifieeMutable<SlotDesc, SlotDesc::NotifieeConst> {};

struct SlotDesc::Attr {
   using C = SlotDesc;
   using R = C::NotifieeConst;
   // A bare AttrInfo, with no member or callback attached, because the id never changes.
   static constexpr Zef::AttrInfo id{258, "id"};
   static constexpr Zef::Scalar<&C::slotType_, &R::onSlotType> slotType{{259, "slotType"}};
   static constexpr Zef::Scalar<&C::label_, &R::onLabel> label{{260, "label"}};
   static constexpr Zef::Scalar<&C::description_, &R::onDescription> description{{261, "description"}};
   static constexpr Zef::Scalar<&C::orientation_, &R::onOrientation> orientation{{262, "orientation"}};
};

}  // namespace Inventory
