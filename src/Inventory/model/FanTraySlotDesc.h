#pragma once

#include <Siblings/SlotDesc.h>
#include <Siblings/SlotId.h>
#include <Zef/entity/Attribute.h>

namespace Inventory {

// The description of a fan-tray slot of a chassis, keyed by its slot id; it
// adds the label of the fabric slot it serves. Its reactors register on the
// list of its SlotDesc part.
class ZEF_EXPORT FanTraySlotDesc : public SlotDesc {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;

   explicit FanTraySlotDesc(SlotId id) : SlotDesc(id) {}

   // The key. Read through a non-const description it counts an access (a
   // plain slot description's does not); through a const one nothing.
   SlotId id() const noexcept { return SlotDesc::id(); }
   SlotId id() noexcept {
      zefAccessCountInc();
      return SlotDesc::id();
   }
   // The key as an orphan message reads it.
   SlotId zefKey() noexcept { return id(); }

   Zef::String8 const& fabricSlotLabel() const noexcept { return fabricSlotLabel_; }
   void fabricSlotLabelIs(Zef::String8 v);

protected:
   ~FanTraySlotDesc() override;

private:
   Zef::String8 fabricSlotLabel_;
};

class ZEF_EXPORT FanTraySlotDesc::NotifieeConst
    : public Zef::NotifieeFor<FanTraySlotDesc, SlotDesc::NotifieeConst> {
public:
   virtual void onFabricSlotLabel() {}
};

class ZEF_EXPORT FanTraySlotDesc::Notifiee
    : public Zef::NotifieeMutable<FanTraySlotDesc, FanTraySlotDesc::NotifieeConst> {};

struct FanTraySlotDesc::Attr {
   using C = FanTraySlotDesc;
   using R = C::NotifieeConst;
   static constexpr Zef::Scalar<&C::fabricSlotLabel_, &R::onFabricSlotLabel> fabricSlotLabel{
       {386, "fabricSlotLabel"}};
};

}  // namespace Inventory
