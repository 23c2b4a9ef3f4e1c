#pragma once

// The generic tables of the sibling models' base classes, on which the model's
// tables chain, and the relays of their announcements, which the adapters of
// the model's derived classes build on.

#include <Siblings/ComponentBase.h>
#include <Siblings/FruBase.h>
#include <Siblings/SlotDesc.h>
#include <Zef/genericif/EntityIf.h>
#include <Zef/genericif/Table.h>

namespace Inventory {

ZEF_EXPORT extern Zef::GenericEntityType const componentBaseGenericType;
ZEF_EXPORT extern Zef::GenericEntityType const fruBaseGenericType;
ZEF_EXPORT extern Zef::GenericEntityType const slotDescGenericType;

// Relays the eleven component attributes (258 to 268).
template <class N>
class ComponentRelay : public Zef::GenericAdapter<N> {
public:
   using Zef::GenericAdapter<N>::GenericAdapter;
   void onDescription() override { this->scalar(ComponentBase::Attr::description); }
   void onModelName() override { this->scalar(ComponentBase::Attr::modelName); }
   void onVendorType() override { this->scalar(ComponentBase::Attr::vendorType); }
   void onHardwareRev() override { this->scalar(ComponentBase::Attr::hardwareRev); }
   void onFirmwareRev() override { this->scalar(ComponentBase::Attr::firmwareRev); }
   void onSerialNum() override { this->scalar(ComponentBase::Attr::serialNum); }
   void onMfgName() override { this->scalar(ComponentBase::Attr::mfgName); }
   void onMfgDate() override { this->scalar(ComponentBase::Attr::mfgDate); }
   void onApi() override { this->scalar(ComponentBase::Attr::api); }
   void onRequirement() override { this->scalar(ComponentBase::Attr::requirement); }
   void onUNum() override { this->scalar(ComponentBase::Attr::uNum); }
};

// Relays the component attributes and the FRU attributes (386 to 392).
template <class N>
class FruRelay : public ComponentRelay<N> {
public:
   using ComponentRelay<N>::ComponentRelay;
   void onKvn() override { this->scalar(FruBase::Attr::kvn); }
   void onDeviation(Zef::String8 k) override { this->member(FruBase::Attr::deviation, k); }
   void onDeviation() override { this->whole(FruBase::Attr::deviation); }
   void onComponent() override { this->scalar(FruBase::Attr::component); }
   void onManagingCellId() override { this->scalar(FruBase::Attr::managingCellId); }
   void onSliceId() override { this->scalar(FruBase::Attr::sliceId); }
   void onValid() override { this->scalar(FruBase::Attr::valid); }
   void onGenerationId() override { this->scalar(FruBase::Attr::generationId); }
};

// Relays the four announced slot-description attributes (259 to 262).
template <class N>
class SlotDescRelay : public Zef::GenericAdapter<N> {
public:
   using Zef::GenericAdapter<N>::GenericAdapter;
   void onSlotType() override { this->scalar(SlotDesc::Attr::slotType); }
   void onLabel() override { this->scalar(SlotDesc::Attr::label); }
   void onDescription() override { this->scalar(SlotDesc::Attr::description); }
   void onOrientation() override { this->scalar(SlotDesc::Attr::orientation); }
};

}  // namespace Inventory
