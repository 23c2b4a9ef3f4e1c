/*
 * Declares the common base of hardware components, an entity that holds descriptive values and
 * lets reactors follow their changes. A setter goes through Zef::set with a constant from Attr,
 * and that constant joins an attribute's number and name to the private member and to the reactor
 * method for it. The reactor classes and Attr are only declared inside the class and are defined
 * after it, because they need it complete.
 */
#pragma once

#include <cstdint>

#include <Siblings/ValueTypes.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace Inventory {

// A hardware component: the descriptive strings every component carries.
// Chassis, cards and daughter cards register their reactors on this class's list.
class ZEF_EXPORT ComponentBase : public Zef::Entity {
public:
   class NotifieeConst;
   class Notifiee;
   struct Attr;

   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;

   // The string getters return references to the members, so a caller that needs the text beyond
   // the entity's life must copy it.
   Zef::String8 const& description() const noexcept { return description_; }
   Zef::String8 const& modelName() const noexcept { return modelName_; }
   Zef::String8 const& vendorType() const noexcept { return vendorType_; }
   Zef::String8 const& hardwareRev() const noexcept { return hardwareRev_; }
   Zef::String8 const& firmwareRev() const noexcept { return firmwareRev_; }
   Zef::String8 const& serialNum() const noexcept { return serialNum_; }
   Zef::String8 const& mfgName() const noexcept { return mfgName_; }
   Zef::String8 const& mfgDate() const noexcept { return mfgDate_; }
   Zef::String8 const& api() const noexcept { return api_; }
   Requirement requirement() const noexcept { return requirement_; }
   std::uint16_t uNum() const noexcept { return uNum_; }

   void descriptionIs(Zef::String8 v);
   void modelNameIs(Zef::String8 v);
   void vendorTypeIs(Zef::String8 v);
   void hardwareRevIs(Zef::String8 v);
   void firmwareRevIs(Zef::String8 v);
   void serialNumIs(Zef::String8 v);
   void mfgNameIs(Zef::String8 v);
   void mfgDateIs(Zef::String8 v);
   void apiIs(Zef::String8 v);
   void requirementIs(Requirement v);
   void uNumIs(std::uint16_t v);

protected:
   // Constructor and destructor are protected, so a component exists only as part of a derived
   // class, and outside code can neither place one on the stack nor delete it through this type.
   explicit ComponentBase(Zef::Name name) noexcept : Entity(std::move(name)) {}
   ~ComponentBase() override;

private:
   Zef::String8 description_;
   Zef::String8 modelName_;
   Zef::String8 vendorType_;
   Zef::String8 hardwareRev_;
   Zef::String8 firmwareRev_;
   Zef::String8 serialNum_;
   Zef::String8 mfgName_;
   Zef::String8 mfgDate_;
   Zef::String8 api_;
   Requirement requirement_ = Requirement::unknown;
   // Zero is also the value before any uNumIs call, so a reader cannot tell an explicit 0 from an
   // unset number.
   std::uint16_t uNum_ = 0;
};

// The handlers have empty bodies, so a reactor overrides just the ones it cares about. A handler's
// signature must match exactly, or the override hides the base method and is not called.
class ZEF_EXPORT ComponentBase::NotifieeConst
    : public Zef::NotifieeFor<ComponentBase, Zef::Entity::NotifieeConst> {
public:
   virtual void onDescription() {}
   virtual void onModelName() {}
   virtual void onVendorType() {}
   virtual void onHardwareRev() {}
   virtual void onFirmwareRev() {}
   virtual void onSerialNum() {}
   virtual void onMfgName() {}
   virtual void onMfgDate() {}
   virtual void onApi() {}
   virtual void onRequirement() {}
   virtual void onUNum() {}
};

class ZEF_EXPORT ComponentBase::Notifiee
    : public Zef::NotifieeMutable<ComponentBase, ComponentBase::NotifieeConst> {};

// Being nested, Attr may name the private members. It has to follow NotifieeConst, since its
// constants take the addresses of that class's methods.
struct ComponentBase::Attr {
   using C = ComponentBase;
   using R = C::NotifieeConst;
   // Numbers run from 258 to 268 without a gap and FruBase continues at 386, so 269 to 385 are
   // free of both.
   static constexpr Zef::Scalar<&C::description_, &R::onDescription> description{{258, "description"}};
   static constexpr Zef::Scalar<&C::modelName_, &R::onModelName> modelName{{259, "modelName"}};
   static constexpr Zef::Scalar<&C::vendorType_, &R::onVendorType> vendorType{{260, "vendorType"}};
   static constexpr Zef::Scalar<&C::hardwareRev_, &R::onHardwareRev> hardwareRev{{261, "hardwareRev"}};
   static constexpr Zef::Scalar<&C::firmwareRev_, &R::onFirmwareRev> firmwareRev{{262, "firmwareRev"}};
   static constexpr Zef::Scalar<&C::serialNum_, &R::onSerialNum> serialNum{{263, "serialNum"}};
   static constexpr Zef::Scalar<&C::mfgName_, &R::onMfgName> mfgName{{264, "mfgName"}};
   static constexpr Zef::Scalar<&C::mfgDate_, &R::onMfgDate> mfgDate{{265, "mfgDate"}};
   static constexpr Zef::Scalar<&C::api_, &R::onApi> api{{266, "api"}};
   static constexpr Zef::Scalar<&C::requirement_, &R::onRequirement> requirement{{267, "requirement"}};
   static constexpr Zef::Scalar<&C::uNum_, &R::onUNum> uNum{{268, "uNum"}};
};

}  // namespace Inventory
