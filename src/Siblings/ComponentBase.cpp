/*
 * Implements the component setters, each of which delegates to Zef::set with the matching Attr
 * constant instead of assigning the member itself.
 */
#include <Siblings/ComponentBase.h>

namespace Inventory {

ComponentBase::~ComponentBase() = default;

// The string is taken by value and moved on, so a caller that passes a temporary avoids a copy. A
// direct assignment to the member would bypass Zef::set and with it the callback bound in Attr.
void ComponentBase::descriptionIs(Zef::String8 v) { Zef::set(*this, Attr::description, std::move(v)); }
void ComponentBase::modelNameIs(Zef::String8 v) { Zef::set(*this, Attr::modelName, std::move(v)); }
void ComponentBase::vendorTypeIs(Zef::String8 v) { Zef::set(*this, Attr::vendorType, std::move(v)); }
void ComponentBase::hardwareRevIs(Zef::String8 v) { Zef::set(*this, Attr::hardwareRev, std::move(v)); }
void ComponentBase::firmwareRevIs(Zef::String8 v) { Zef::set(*this, Attr::firmwareRev, std::move(v)); }
void ComponentBase::serialNumIs(Zef::String8 v) { Zef::set(*this, Attr::serialNum, std::move(v)); }
void ComponentBase::mfgNameIs(Zef::String8 v) { Zef::set(*this, Attr::mfgName, std::move(v)); }
void ComponentBase::mfgDateIs(Zef::String8 v) { Zef::set(*this, Attr::mfgDate, std::move(v)); }
void ComponentBase::apiIs(Zef::String8 v) { Zef::set(*this, Attr::api, std::move(v)); }
void ComponentBase::requirementIs(Requirement v) { Zef::set(*this, Attr::requirement, v); }
void ComponentBase::uNumIs(std::uint16_t v) { Zef::set(*this, Attr::uNum, v); }

}  // namespace Inventory
