/*
 * Extends the component with state for a replaceable unit: scalar values, a map from text to bool
 * and one child directory. All changes go through the Zef helpers with a constant from Attr, which
 * selects both the storage and the reactor method. Reactors derive from the component's reactor
 * class, so one reactor can follow the inherited attributes and those added here.
 */
#pragma once

#include <Siblings/ComponentBase.h>
#include <Zef/dir/Dir.h>

namespace Inventory {

// A field-replaceable unit: a component with a kit version, deviations, a
// component directory and its place in the management of the system.
class ZEF_EXPORT FruBase : public ComponentBase {
public:
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using ZefDeviation = Zef::ValueRecord<Zef::String8, bool>;
   using DeviationMap = Zef::HashMap<ZefDeviation, Zef::String8>;

   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;

   Zef::String8 const& kvn() const noexcept { return kvn_; }
   bool deviation(Zef::String8 const& key) const;
   // Hands out an iterator over the entity's own map; deviationDel accepts the same iterator type,
   // for removing the entry it stands on.
   DeviationMap::Iterator deviationIter() const { return deviation_.iterator(); }
   Zef::Ptr<Zef::Dir> const& component() const noexcept { return component_; }
   Cell::CellId managingCellId() const noexcept { return managingCellId_; }
   Zef::String8 const& sliceId() const noexcept { return sliceId_; }
   bool valid() const noexcept { return valid_; }
   Fru::GenerationId generationId() const noexcept { return generationId_; }

   void kvnIs(Zef::String8 v);
   void deviationIs(Zef::String8 key, bool value);
   bool deviationDel(Zef::String8 key);
   bool deviationDel(DeviationMap::Iterator& it);
   void deviationDelAll();
   void deviationNotify(Zef::String8 key);
   // The component directory of this name, made when there is none or it has another name.
   Zef::ValidPtr<Zef::Dir> componentIs(Zef::Name name, Zef::Dir* global);
   Zef::Ptr<Zef::Dir> componentDel();
   void managingCellIdIs(Cell::CellId v);
   void sliceIdIs(Zef::String8 v);
   void validIs(bool v);
   void generationIdIs(Fru::GenerationId v);

protected:
   explicit FruBase(Zef::Name name) noexcept : ComponentBase(std::move(name)) {}
   ~FruBase() override;

private:
   Zef::String8 kvn_;
   DeviationMap deviation_;
   // The unit holds this directory through a Zef::Ptr and gives it up in its destructor; before
   // the first componentIs the pointer is null.
   Zef::Ptr<Zef::Dir> component_;
   Cell::CellId managingCellId_ = 0;
   Zef::String8 sliceId_;
   // A new unit is not valid until validIs(true) is called.
   bool valid_ = false;
   Fru::GenerationId generationId_;
};

class ZEF_EXPORT FruBase::NotifieeConst : public Zef::NotifieeFor<FruBase, ComponentBase::NotifieeConst> {
public:
   virtual void onKvn() {}
   // Two overloads share the name onDeviation. This one takes the map's key type and is the one
   // bound in Attr; a reactor that overrides just one of them hides the other in its own scope.
   virtual void onDeviation(Zef::String8) {}
   virtual void onDeviationzefImmediate() {}
   virtual void onDeviation() {}
   virtual void onComponent() {}
   virtual void onManagingCellId() {}
   virtual void onSliceId() {}
   virtual void onValid() {}
   virtual void onGenerationId() {}
};

class ZEF_EXPORT FruBase::Notifiee : public Zef::NotifieeMutable<FruBase, FruBase::NotifieeConst> {};

// Numbers run from 386 to 392, above ComponentBase's 258 to 268, so an inherited attribute and one
// added here never share a number.
struct FruBase::Attr {
   using C = FruBase;
   using R = C::NotifieeConst;
   static constexpr Zef::Scalar<&C::kvn_, &R::onKvn> kvn{{386, "kvn"}};
   // The cast selects the overload that takes a key. Without it &R::onDeviation would be ambiguous
   // and could not serve as a template argument; the other callbacks have a single signature and
   // need no cast.
   static constexpr Zef::ValueMap<&C::deviation_, static_cast<void (R::*)(Zef::String8)>(&R::onDeviation)>
       deviation{{387, "deviation"}};
   static constexpr Zef::SingleChild<&C::component_, &R::onComponent> component{{388, "component"}};
   static constexpr Zef::Scalar<&C::managingCellId_, &R::onManagingCellId> managingCellId{
       {389, "managingCellId"}};
   static constexpr Zef::Scalar<&C::sliceId_, &R::onSliceId> sliceId{{390, "sliceId"}};
   static constexpr Zef::Scalar<&C::valid_, &R::onValid> valid{{391, "valid"}};
   static constexpr Zef::Scalar<&C::generationId_, &R::onGenerationId> generationId{{392, "generationId"}};
};

}  // namespace Inventory
