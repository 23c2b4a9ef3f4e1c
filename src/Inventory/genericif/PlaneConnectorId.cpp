#include <Inventory/model/PlaneConnectorId.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Reference.h>

// Generic values of plane connector ids: the slot, the connector number and
// the hash (asked with an empty argument list), equality, and a new id from
// an argument list.

namespace Inventory {

namespace {

using Value = Zef::GenericValue<PlaneConnectorId>;
PlaneConnectorId const& id(void const* p) { return *static_cast<PlaneConnectorId const*>(p); }

constexpr Zef::GenericValueRow rows[] = {
    {2, "slotId", false, [](void const* p, bool c) { return Zef::valueOf(id(p).slotId(), c); }},
    {3, "connectorNum", false, [](void const* p, bool c) { return Zef::valueOf(id(p).connectorNum(), c); }},
    {4, "hash", true, [](void const* p, bool c) { return Zef::valueOf(id(p).hash(), c); }},
};

extern Zef::GenericValueType const table;

Zef::Ptr<Zef::GenericIf> fromText(Zef::String8 const& text, bool isConst) {
   PlaneConnectorId const v = Zef::strepToValue<PlaneConnectorId>(text);
   return Zef::create<Value>(table, v, isConst);
}

// No argument gives slot 1, connector 1; otherwise both parts, typed values
// that keep their own ranges.
Zef::Ptr<Zef::GenericIf> fromArguments(Zef::GenericIf const* arguments) {
   Zef::ArgumentReader reader(arguments);
   if (!reader.more()) return Zef::create<Value>(table, PlaneConnectorId(), false);
   auto const slot = reader.read<SlotId>("slotId");
   auto const connector = reader.read<CardConnectorNum>("connectorNum");
   reader.finish("PlaneConnectorId");
   return Zef::create<Value>(table, PlaneConnectorId(slot, connector), false);
}

constexpr Zef::GenericValueType table{&PlaneConnectorId::_fwkType,
                                      "PlaneConnectorId",
                                      rows,
                                      &Value::make<table>,
                                      &Value::equals,
                                      [](void const* p) { return valueToStrep(id(p)); },
                                      &fromText,
                                      &fromArguments};

Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
