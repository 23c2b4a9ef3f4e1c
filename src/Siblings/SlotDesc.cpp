/*
 * Implements the slot description's setters through Zef::set and the Attr constants; the slot id
 * has no setter here.
 */
#include <Siblings/SlotDesc.h>

namespace Inventory {

SlotDesc::~SlotDesc() = default;

void SlotDesc::slotTypeIs(Zef::String8 v) { Zef::set(*this, Attr::slotType, std::move(v)); }
void SlotDesc::labelIs(std::uint32_t v) { Zef::set(*this, Attr::label, v); }
void SlotDesc::descriptionIs(Zef::String8 v) { Zef::set(*this, Attr::description, std::move(v)); }
void SlotDesc::orientationIs(Zef::String8 v) { Zef::set(*this, Attr::orientation, std::move(v)); }

}  // namespace Inventory
