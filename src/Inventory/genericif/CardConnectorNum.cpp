#include <Inventory/model/CardConnectorNum.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Reference.h>

// Generic values of connector numbers: the number, its bounds and its hash,
// equality, and a new number from an argument list.

namespace Inventory {

namespace {

using Value = Zef::GenericValue<CardConnectorNum>;
CardConnectorNum const& num(void const* p) { return *static_cast<CardConnectorNum const*>(p); }

constexpr Zef::GenericValueRow rows[] = {
    {2, "value", false, [](void const* p, bool c) { return Zef::valueOf(num(p).value(), c); }},
    {3, "min", false, [](void const*, bool c) { return Zef::valueOf(CardConnectorNum::min, c); }},
    {4, "max", false, [](void const*, bool c) { return Zef::valueOf(CardConnectorNum::max, c); }},
    {5, "hash", false, [](void const* p, bool c) { return Zef::valueOf(num(p).value(), c); }},
};

extern Zef::GenericValueType const table;

Zef::Ptr<Zef::GenericIf> fromText(Zef::String8 const& text, bool isConst) {
   CardConnectorNum const v = Zef::strepToValue<CardConnectorNum>(text);
   return Zef::create<Value>(table, v, isConst);
}

// No argument gives 1; a surplus argument is refused before the range is tested.
Zef::Ptr<Zef::GenericIf> fromArguments(Zef::GenericIf const* arguments) {
   Zef::ArgumentReader reader(arguments);
   if (!reader.more()) return Zef::create<Value>(table, CardConnectorNum(), false);
   auto const v = reader.read<std::uint32_t>("value");
   reader.finish("CardConnectorNum");
   return Zef::create<Value>(table, CardConnectorNum(v), false);
}

constexpr Zef::GenericValueType table{&CardConnectorNum::_fwkType,
                                      "CardConnectorNum",
                                      rows,
                                      &Value::make<table>,
                                      &Value::equals,
                                      [](void const* p) { return valueToStrep(num(p)); },
                                      &fromText,
                                      &fromArguments};

Zef::GenericTypeEntry const entry{table};

}  // namespace

}  // namespace Inventory
