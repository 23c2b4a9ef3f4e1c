/*
 * Implements the setters, deviation map operations and component directory of a replaceable unit
 * by handing the matching Attr constant to the Zef helpers.
 */
#include <Siblings/FruBase.h>

namespace Inventory {

FruBase::~FruBase() {
   // Must be declared before the removal, so that it is in scope while the directory is released.
   // The removal runs in the destructor body because the members are still alive there; any
   // derived part is already gone.
   Zef::Releasing releasing;
   Zef::remove(*this, Attr::component);
}

bool FruBase::deviation(Zef::String8 const& key) const { return Zef::lookup(*this, Attr::deviation, key); }

void FruBase::kvnIs(Zef::String8 v) { Zef::set(*this, Attr::kvn, std::move(v)); }
void FruBase::deviationIs(Zef::String8 key, bool value) {
   Zef::set(*this, Attr::deviation, std::move(key), value);
}
bool FruBase::deviationDel(Zef::String8 key) { return Zef::remove(*this, Attr::deviation, key); }
// Takes the iterator by non-const reference, so the removal can update the caller's position.
bool FruBase::deviationDel(DeviationMap::Iterator& it) { return Zef::remove(*this, Attr::deviation, it); }
void FruBase::deviationDelAll() { Zef::removeAll(*this, Attr::deviation); }
void FruBase::deviationNotify(Zef::String8 key) { Zef::notifyMember(*this, Attr::deviation, key); }
Zef::ValidPtr<Zef::Dir> FruBase::componentIs(Zef::Name name, Zef::Dir* global) {
   return Zef::set(*this, Attr::component, name, global);
}
Zef::Ptr<Zef::Dir> FruBase::componentDel() { return Zef::remove(*this, Attr::component); }
void FruBase::managingCellIdIs(Cell::CellId v) { Zef::set(*this, Attr::managingCellId, v); }
void FruBase::sliceIdIs(Zef::String8 v) { Zef::set(*this, Attr::sliceId, std::move(v)); }
void FruBase::validIs(bool v) { Zef::set(*this, Attr::valid, v); }
void FruBase::generationIdIs(Fru::GenerationId v) { Zef::set(*this, Attr::generationId, v); }

}  // namespace Inventory
