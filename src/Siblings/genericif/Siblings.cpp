/*
 * Describes the sibling models to the generic interface, through which they can be used without
 * their C++ classes. An entity table joins a type function, a name, a parent table, attribute
 * rows, a cast and, where there is something to relay, an adapter that turns typed announcements
 * into attribute ids. A value table holds functions to make, compare and print a value. The tables
 * are compile-time constants, so they are complete before the two GenericTypeEntry objects at the
 * end hand them over at load.
 */
#include <Siblings/Children.h>
#include <Siblings/SlotId.h>
#include <Siblings/ValueTypes.h>
#include <Siblings/genericif/Relays.h>
#include <Zef/dir/GenericIf.h>
#include <Zef/genericif/Rows.h>
#include <Zef/type/Reference.h>
#include <Zef/type/Text.h>

// The generic tables of the sibling models: the base classes, the small child
// entities and the value types.

namespace Inventory {

namespace {

namespace rows = Zef::rows;
using C = ComponentBase;
using F = FruBase;
using S = SlotDesc;

// One row for each of the eleven attributes that ComponentRelay announces. An attribute added to
// the component needs both a row here and a relay there.
constexpr Zef::GenericRow componentRows[] = {
    rows::scalar<C::Attr::description>(), rows::scalar<C::Attr::modelName>(),
    rows::scalar<C::Attr::vendorType>(),  rows::scalar<C::Attr::hardwareRev>(),
    rows::scalar<C::Attr::firmwareRev>(), rows::scalar<C::Attr::serialNum>(),
    rows::scalar<C::Attr::mfgName>(),     rows::scalar<C::Attr::mfgDate>(),
    rows::scalar<C::Attr::api>(),         rows::scalar<C::Attr::requirement>(),
    rows::scalar<C::Attr::uNum>(),
};
// The FRU's own seven attributes; the component's are reached through the parent table. The map of
// deviations and the single child need their own row kinds, values and single, in place of scalar.
constexpr Zef::GenericRow fruRows[] = {
    rows::scalar<F::Attr::kvn>(),          rows::values<F::Attr::deviation>(),
    rows::single<F::Attr::component>(),    rows::scalar<F::Attr::managingCellId>(),
    rows::scalar<F::Attr::sliceId>(),      rows::scalar<F::Attr::valid>(),
    rows::scalar<F::Attr::generationId>(),
};
// The key row also takes the accessor S::id. SlotDescRelay has no handler for the id, so four of
// these five attributes are announced.
constexpr Zef::GenericRow slotDescRows[] = {
    rows::key<S::Attr::id, &S::id>(),     rows::scalar<S::Attr::slotType>(),
    rows::scalar<S::Attr::label>(),       rows::scalar<S::Attr::description>(),
    rows::scalar<S::Attr::orientation>(),
};
constexpr Zef::GenericRow schemeRows[] = {rows::scalar<PortNumberingScheme::Attr::description>()};
constexpr Zef::GenericRow busRows[] = {rows::scalar<Smbus::Bus::Attr::speed>()};
// As with SlotDesc, the id is a key read through its accessor, and EndpointAdapter relays just the
// remote.
constexpr Zef::GenericRow endpointRows[] = {
    rows::key<Fru::ConnectionEndpoint::Attr::id, &Fru::ConnectionEndpoint::id>(),
    rows::scalar<Fru::ConnectionEndpoint::Attr::remote>(),
};

// Adds nothing but the notifiee type: the handlers are in the relay template, so that adapters of
// derived classes can reuse them with their own notifiee. This class is final and cannot serve as
// their base.
class ComponentAdapter final : public ComponentRelay<ComponentBase::Notifiee> {
public:
   using ComponentRelay::ComponentRelay;
};
// Handles eighteen attributes, eleven from ComponentRelay and seven from FruRelay. Deviation has
// two handlers: one relays the member of a given key, the other the whole map.
class FruAdapter final : public FruRelay<FruBase::Notifiee> {
public:
   using FruRelay::FruRelay;
};
class SlotDescAdapter final : public SlotDescRelay<SlotDesc::Notifiee> {
public:
   using SlotDescRelay::SlotDescRelay;
};
// Written straight on GenericAdapter, with no relay template between. The base is a concrete class
// here, so scalar() is found without the "this->" that the templates in Relays.h need.
class SchemeAdapter final : public Zef::GenericAdapter<PortNumberingScheme::NotifieeConst> {
public:
   using GenericAdapter::GenericAdapter;
   void onDescription() override { scalar(PortNumberingScheme::Attr::description); }
};
class BusAdapter final : public Zef::GenericAdapter<Smbus::Bus::NotifieeConst> {
public:
   using GenericAdapter::GenericAdapter;
   void onSpeed() override { scalar(Smbus::Bus::Attr::speed); }
};
class EndpointAdapter final : public Zef::GenericAdapter<Fru::ConnectionEndpoint::NotifieeConst> {
public:
   using GenericAdapter::GenericAdapter;
   void onRemote() override { scalar(Fru::ConnectionEndpoint::Attr::remote); }
};

// The name equals the short name that Types.cpp derives for the descriptor; for the bus below,
// "Inventory::Smbus::Bus" gives "Bus" in both places.
constexpr Zef::GenericEntityType schemeGenericType{&PortNumberingScheme::_fwkType,
                                                   "PortNumberingScheme",
                                                   &Zef::entityGenericType,
                                                   schemeRows,
                                                   &Zef::genericCast<PortNumberingScheme>,
                                                   &Zef::genericAdapterOf<SchemeAdapter>,
                                                   nullptr};
constexpr Zef::GenericEntityType busGenericType{&Smbus::Bus::_fwkType,
                                                "Bus",
                                                &Zef::entityGenericType,
                                                busRows,
                                                &Zef::genericCast<Smbus::Bus>,
                                                &Zef::genericAdapterOf<BusAdapter>,
                                                nullptr};
// Has no rows and a null adapter, since the type adds no attribute of its own to relay. The device
// id is a constructor argument and does not appear as a row. The GPIO table follows the same
// pattern.
constexpr Zef::GenericEntityType deviceGenericType{&Smbus::Device::_fwkType,
                                                   "Device",
                                                   &Zef::entityGenericType,
                                                   {},
                                                   &Zef::genericCast<Smbus::Device>,
                                                   nullptr,
                                                   nullptr};
constexpr Zef::GenericEntityType gpioGenericType{
    &Gpio::_fwkType, "Gpio", &Zef::entityGenericType, {}, &Zef::genericCast<Gpio>, nullptr, nullptr};
constexpr Zef::GenericEntityType endpointGenericType{&Fru::ConnectionEndpoint::_fwkType,
                                                     "ConnectionEndpoint",
                                                     &Zef::entityGenericType,
                                                     endpointRows,
                                                     &Zef::genericCast<Fru::ConnectionEndpoint>,
                                                     &Zef::genericAdapterOf<EndpointAdapter>,
                                                     nullptr};

// ---- value types -----------------------------------------------------------

Zef::String8 slotIdText(void const* p) { return valueToStrep(*static_cast<SlotId const*>(p)); }
// The pointer carries no type, and the cast checks nothing: the caller must pass the address of a
// GenerationId. Pairing each function with its type in one GenericValueType is what keeps this
// true. The other text functions rest on the same rule.
Zef::String8 generationIdText(void const* p) {
   return Zef::valueToStrep(static_cast<Fru::GenerationId const*>(p)->value());
}
Zef::String8 deviceIdText(void const* p) {
   return Zef::valueToStrep(static_cast<Hardware::SmbusDeviceId const*>(p)->value());
}
// Gives six two-digit lower-case hexadecimal bytes with colons between, such as
// "00:00:00:00:00:00" for a default address.
Zef::String8 ethAddrText(void const* p) { return static_cast<Dovik::EthAddr const*>(p)->text(); }

// Declared ahead of its definition because slotIdFromText() refers to the table while the table
// holds that function's address, and because the table's own initialiser names it as the template
// argument of make.
extern Zef::GenericValueType const slotIdGenericType;
// Parses the text first and wraps the result with the caller's isConst. Nothing is caught here, so
// an exception from the parsing reaches the caller and no value object is made.
Zef::Ptr<Zef::GenericIf> slotIdFromText(Zef::String8 const& text, bool isConst) {
   return Zef::create<Zef::GenericValue<SlotId>>(slotIdGenericType, Zef::strepToValue<SlotId>(text), isConst);
}
// These three are declared ahead just for make, which takes the table as its template argument
// inside the table's own initialiser.
extern Zef::GenericValueType const generationIdGenericType;
extern Zef::GenericValueType const deviceIdGenericType;
extern Zef::GenericValueType const ethAddrGenericType;

// The one value table here with a function from text, its last entry. The other three end with the
// function to text.
constexpr Zef::GenericValueType slotIdGenericType{&SlotId::_fwkType,
                                                  "SlotId",
                                                  {},
                                                  &Zef::GenericValue<SlotId>::make<slotIdGenericType>,
                                                  &Zef::GenericValue<SlotId>::equals,
                                                  &slotIdText,
                                                  &slotIdFromText};
constexpr Zef::GenericValueType generationIdGenericType{
    &Fru::GenerationId::_fwkType,
    "GenerationId",
    {},
    &Zef::GenericValue<Fru::GenerationId>::make<generationIdGenericType>,
    &Zef::GenericValue<Fru::GenerationId>::equals,
    &generationIdText};
constexpr Zef::GenericValueType deviceIdGenericType{
    &Hardware::SmbusDeviceId::_fwkType,
    "SmbusDeviceId",
    {},
    &Zef::GenericValue<Hardware::SmbusDeviceId>::make<deviceIdGenericType>,
    &Zef::GenericValue<Hardware::SmbusDeviceId>::equals,
    &deviceIdText};
constexpr Zef::GenericValueType ethAddrGenericType{
    &Dovik::EthAddr::_fwkType,
    "EthAddr",
    {},
    &Zef::GenericValue<Dovik::EthAddr>::make<ethAddrGenericType>,
    &Zef::GenericValue<Dovik::EthAddr>::equals,
    &ethAddrText};

}  // namespace

// A constexpr object at namespace scope would be private to this source file, but the earlier
// extern declaration in Relays.h gives it external linkage. Without that include, tables in other
// libraries could not chain on it. The same holds for the FRU and slot-description tables.
constexpr Zef::GenericEntityType componentBaseGenericType{&ComponentBase::_fwkType,
                                                          "ComponentBase",
                                                          &Zef::entityGenericType,
                                                          componentRows,
                                                          &Zef::genericCast<ComponentBase>,
                                                          &Zef::genericAdapterOf<ComponentAdapter>,
                                                          nullptr};
// The parent is the component table and not the entity table, so the chain runs from FruBase
// through ComponentBase to Entity, as baseOf() in Types.cpp has it for the descriptors.
constexpr Zef::GenericEntityType fruBaseGenericType{&FruBase::_fwkType,
                                                    "FruBase",
                                                    &componentBaseGenericType,
                                                    fruRows,
                                                    &Zef::genericCast<FruBase>,
                                                    &Zef::genericAdapterOf<FruAdapter>,
                                                    nullptr};
constexpr Zef::GenericEntityType slotDescGenericType{&SlotDesc::_fwkType,
                                                     "SlotDesc",
                                                     &Zef::entityGenericType,
                                                     slotDescRows,
                                                     &Zef::genericCast<SlotDesc>,
                                                     &Zef::genericAdapterOf<SlotDescAdapter>,
                                                     nullptr};

namespace {
// The eight entity tables go in one entry and the four value tables in the next, together the
// twelve types of Types.cpp. A table left out of both lists would compile but not be handed over
// at load.
Zef::GenericTypeEntry const entry{componentBaseGenericType, fruBaseGenericType, slotDescGenericType,
                                  schemeGenericType,        busGenericType,     deviceGenericType,
                                  gpioGenericType,          endpointGenericType};
Zef::GenericTypeEntry const values{slotIdGenericType, generationIdGenericType, deviceIdGenericType,
                                   ethAddrGenericType};
}  // namespace

}  // namespace Inventory
