/*
 * Builds the run-time type descriptors of twelve sibling types and describes their constructor
 * arguments and attributes in constant tables. A call to a class's _fwkType() goes to
 * descriptor(), which keeps one cached pointer per type and hands initSiblings() to lazyType()
 * along with it. The tables refer to types by function address, so they need no descriptor to
 * exist while they are compiled. At load, bindNames asks for each descriptor, gives it its
 * qualified name and then registers the schema. A new type needs a nameOf, a _fwkType(), a row in
 * inventoryTypes and a bind() call.
 */
#include <Siblings/Children.h>
#include <Siblings/FruBase.h>
#include <Siblings/SlotDesc.h>
#include <Siblings/SlotId.h>
#include <Siblings/ValueTypes.h>
#include <Zef/type/Schema.h>
#include <Zef/type/Type.h>

// The descriptors of the sibling models and their schema, registered when the
// library is loaded.

namespace {

// Declared ahead because descriptor() takes its address, while its body needs inventoryTypes,
// whose rows lead back to descriptor() through type().
void initSiblings();

// One descriptor class for every sibling type: a short name and a base.
template <class X>
class SiblingType final : public Zef::ZefType {
public:
   SiblingType();
};

// Each X gets its own instantiation and so its own cache. The pointer is null before any code runs
// at load, so a call from another initialiser finds a valid starting state.
template <class X>
Zef::ZefType* descriptor() {
   static Zef::ZefType* cache = nullptr;
   return Zef::lazyType<SiblingType<X>>(cache, &initSiblings);
}

// The qualified name of each type; its descriptor is named by the last part.
template <class X>
constexpr char const* nameOf = nullptr;
// The general nameOf is null, and shortName() reads through its argument at once, so a type must
// have its specialisation here before its descriptor is built.
template <>
constexpr char const* nameOf<Inventory::ComponentBase> = "Inventory::ComponentBase";
template <>
constexpr char const* nameOf<Inventory::FruBase> = "Inventory::FruBase";
template <>
constexpr char const* nameOf<Inventory::SlotDesc> = "Inventory::SlotDesc";
template <>
constexpr char const* nameOf<Inventory::SlotId> = "Inventory::SlotId";
template <>
constexpr char const* nameOf<Inventory::PortNumberingScheme> = "Inventory::PortNumberingScheme";
template <>
constexpr char const* nameOf<Inventory::Smbus::Bus> = "Inventory::Smbus::Bus";
template <>
constexpr char const* nameOf<Inventory::Smbus::Device> = "Inventory::Smbus::Device";
template <>
constexpr char const* nameOf<Inventory::Gpio> = "Inventory::Gpio";
template <>
constexpr char const* nameOf<Fru::ConnectionEndpoint> = "Fru::ConnectionEndpoint";
template <>
constexpr char const* nameOf<Fru::GenerationId> = "Fru::GenerationId";
template <>
constexpr char const* nameOf<Hardware::SmbusDeviceId> = "Hardware::SmbusDeviceId";
template <>
constexpr char const* nameOf<Dovik::EthAddr> = "Dovik::EthAddr";

// Returns a pointer into the given string, just past its last "::", or the string itself if it has
// none. For "Inventory::Smbus::Bus", last moves first to "Smbus::Bus" and then to "Bus". Reading
// p[1] stays within the string: when p[0] is a colon, p[1] is at worst the terminator.
constexpr char const* shortName(char const* qualified) {
   char const* last = qualified;
   for (char const* p = qualified; *p; ++p) {
      if (p[0] == ':' && p[1] == ':') last = p + 2;
   }
   return last;
}

// FruBase is tested first, since the Entity case would skip its ComponentBase level. Asking for
// that base builds the ComponentBase descriptor before the FruBase one is complete. A value type,
// which does not derive from Entity, has no base.
template <class X>
Zef::ZefType* baseOf() {
   if constexpr (std::is_same_v<X, Inventory::FruBase>) {
      return descriptor<Inventory::ComponentBase>();
   } else if constexpr (std::is_base_of_v<Zef::Entity, X>) {
      return Zef::Entity::_fwkType();
   } else {
      return nullptr;
   }
}

// Passes the short name alone; bind() supplies the qualified one separately. The base is resolved
// while the constructor's arguments are evaluated.
template <class X>
SiblingType<X>::SiblingType() : ZefType(Zef::Name(shortName(nameOf<X>)), nullptr, baseOf<X>(), {}) {}

// These wrappers give the built-in types the same plain function form as type<X>, so that a
// constexpr row can store an address and the descriptor is fetched when that function is called.
Zef::ZefType* u16() { return Zef::Builtin<std::uint16_t>::_fwkType(); }
Zef::ZefType* u32() { return Zef::Builtin<std::uint32_t>::_fwkType(); }
Zef::ZefType* boolean() { return Zef::Builtin<bool>::_fwkType(); }
Zef::ZefType* text() { return Zef::Builtin<Zef::String8>::_fwkType(); }
Zef::ZefType* dir() { return Zef::Dir::_fwkType(); }
template <class X>
Zef::ZefType* type() {
   return X::_fwkType();
}

constexpr Zef::ZefAttr::AttrFlags scalar{0x00220143, 0x01000400};
// Used for the id rows of SlotDesc and ConnectionEndpoint, the attributes that are also their
// constructor arguments.
constexpr Zef::ZefAttr::AttrFlags key{0x00220109, 0x40000400};
// Goes with a row that names a key type as well as a value type, as deviation does.
constexpr Zef::ZefAttr::AttrFlags map{0x01a20143, 0x01000400};
constexpr Zef::ZefAttr::AttrFlags child{0x08220143, 0x11000400};
using Zef::made;
using Zef::plain;

constexpr Zef::ArgRow nameArg[] = {{"name", "Zef::Name"}};
// The device id is an argument and not an attribute: the Device and Gpio rows below have empty
// attribute lists. DeviceArgs in Streams.h sends the same argument to a peer.
constexpr Zef::ArgRow deviceArgs[] = {{"name", "Zef::Name"}, {"deviceId", "Hardware::SmbusDeviceId"}};
constexpr Zef::ArgRow slotArg[] = {{"id", "Inventory::SlotId"}};
constexpr Zef::ArgRow endpointArg[] = {{"id", "U32"}};
constexpr Zef::ArgRow valueArg[] = {{"value", "U32"}};
constexpr Zef::ArgRow byteArg[] = {{"value", "U8"}};
constexpr Zef::ArgRow addressArg[] = {{"bytes", "String8"}};

// The numbers run from 258 to 268 without a gap. The requirement is described as a plain 32-bit
// number, which fits its enum's underlying type and the numbers kept from newer peers.
constexpr Zef::AttrRow componentAttrs[] = {
    plain("description", 258, &text, nullptr, scalar, 2),
    plain("modelName", 259, &text, nullptr, scalar, 2),
    plain("vendorType", 260, &text, nullptr, scalar, 2),
    plain("hardwareRev", 261, &text, nullptr, scalar, 2),
    plain("firmwareRev", 262, &text, nullptr, scalar, 2),
    plain("serialNum", 263, &text, nullptr, scalar, 2),
    plain("mfgName", 264, &text, nullptr, scalar, 2),
    plain("mfgDate", 265, &text, nullptr, scalar, 2),
    plain("api", 266, &text, nullptr, scalar, 2),
    plain("requirement", 267, &u32, nullptr, scalar, 2),
    plain("uNum", 268, &u16, nullptr, scalar, 2),
};
// Numbering starts at 386, clear of the 258 to 268 that a FRU also has from ComponentBase. In
// deviation, the first type is the value (boolean) and the second the key (text). The component is
// a single child directory made from a name, hence made() with nameArg.
constexpr Zef::AttrRow fruAttrs[] = {
    plain("kvn", 386, &text, nullptr, scalar, 2),
    plain("deviation", 387, &boolean, &text, map, 2),
    made("component", 388, &dir, nullptr, nullptr, child, nameArg, Zef::singleChild),
    plain("managingCellId", 389, &u16, nullptr, scalar, 2),
    plain("sliceId", 390, &text, nullptr, scalar, 2),
    plain("valid", 391, &boolean, nullptr, scalar, 2),
    plain("generationId", 392, &type<Fru::GenerationId>, nullptr, scalar, 2),
};
// Starts again at 258, as do the scheme, bus and endpoint lists: numbers need to differ only
// within one class and its bases.
constexpr Zef::AttrRow slotDescAttrs[] = {
    plain("id", 258, &type<Inventory::SlotId>, nullptr, key, 2),
    plain("slotType", 259, &text, nullptr, scalar, 2),
    plain("label", 260, &u32, nullptr, scalar, 2),
    plain("description", 261, &text, nullptr, scalar, 2),
    plain("orientation", 262, &text, nullptr, scalar, 2),
};
constexpr Zef::AttrRow schemeAttrs[] = {plain("description", 258, &text, nullptr, scalar, 2)};
constexpr Zef::AttrRow busAttrs[] = {plain("speed", 258, &u32, nullptr, scalar, 2)};
constexpr Zef::AttrRow endpointAttrs[] = {plain("id", 258, &u32, nullptr, key, 2),
                                          plain("remote", 259, &text, nullptr, scalar, 2)};

// The flag after the type function is true for the four value types and false for the eight
// entities. The size is taken from the class itself, so it follows a change of its members.
constexpr Zef::TypeRow inventoryTypes[] = {
    {&type<Inventory::ComponentBase>, false, sizeof(Inventory::ComponentBase), nameArg, componentAttrs},
    {&type<Inventory::FruBase>, false, sizeof(Inventory::FruBase), nameArg, fruAttrs},
    {&type<Inventory::SlotDesc>, false, sizeof(Inventory::SlotDesc), slotArg, slotDescAttrs},
    {&type<Inventory::SlotId>, true, sizeof(Inventory::SlotId), valueArg, {}},
    {&type<Inventory::PortNumberingScheme>, false, sizeof(Inventory::PortNumberingScheme), nameArg,
     schemeAttrs},
    {&type<Inventory::Smbus::Bus>, false, sizeof(Inventory::Smbus::Bus), nameArg, busAttrs},
    {&type<Inventory::Smbus::Device>, false, sizeof(Inventory::Smbus::Device), deviceArgs, {}},
    {&type<Inventory::Gpio>, false, sizeof(Inventory::Gpio), deviceArgs, {}},
    {&type<Fru::ConnectionEndpoint>, false, sizeof(Fru::ConnectionEndpoint), endpointArg, endpointAttrs},
    {&type<Fru::GenerationId>, true, sizeof(Fru::GenerationId), valueArg, {}},
    {&type<Hardware::SmbusDeviceId>, true, sizeof(Hardware::SmbusDeviceId), byteArg, {}},
    {&type<Dovik::EthAddr>, true, sizeof(Dovik::EthAddr), addressArg, {}},
};

// Set to false before any initialiser runs at load, so an early call to initSiblings() cannot have
// its result overwritten afterwards.
bool registered = false;
void initSiblings() { Zef::registerSchema(registered, "Siblings", inventoryTypes); }

// Calling _fwkType() here makes the descriptor if it does not exist yet, so binding a name is also
// what brings each type into being at load.
template <class X>
void bind() {
   Zef::ZefType::typeNodeIs(X::_fwkType(), Zef::Name(nameOf<X>));
}

// Its constructor runs when the library is loaded, through the constant bindNames. The list names
// the same twelve types as inventoryTypes; the final call registers the schema even if no
// descriptor request has done so.
struct BindNames {
   BindNames() {
      bind<Inventory::ComponentBase>();
      bind<Inventory::FruBase>();
      bind<Inventory::SlotDesc>();
      bind<Inventory::SlotId>();
      bind<Inventory::PortNumberingScheme>();
      bind<Inventory::Smbus::Bus>();
      bind<Inventory::Smbus::Device>();
      bind<Inventory::Gpio>();
      bind<Fru::ConnectionEndpoint>();
      bind<Fru::GenerationId>();
      bind<Hardware::SmbusDeviceId>();
      bind<Dovik::EthAddr>();
      initSiblings();
   }
} const bindNames;

}  // namespace

// The static form serves callers that have just the class, the member form those that have an
// object; both give the same cached descriptor.
Zef::ZefType* Inventory::ComponentBase::_fwkType() { return descriptor<Inventory::ComponentBase>(); }
Zef::ZefType const* Inventory::ComponentBase::fwkType() const { return _fwkType(); }
Zef::ZefType* Inventory::FruBase::_fwkType() { return descriptor<Inventory::FruBase>(); }
Zef::ZefType const* Inventory::FruBase::fwkType() const { return _fwkType(); }
Zef::ZefType* Inventory::SlotDesc::_fwkType() { return descriptor<Inventory::SlotDesc>(); }
Zef::ZefType const* Inventory::SlotDesc::fwkType() const { return _fwkType(); }
Zef::ZefType* Inventory::PortNumberingScheme::_fwkType() {
   return descriptor<Inventory::PortNumberingScheme>();
}
Zef::ZefType const* Inventory::PortNumberingScheme::fwkType() const { return _fwkType(); }
Zef::ZefType* Inventory::Smbus::Bus::_fwkType() { return descriptor<Inventory::Smbus::Bus>(); }
Zef::ZefType const* Inventory::Smbus::Bus::fwkType() const { return _fwkType(); }
Zef::ZefType* Inventory::Smbus::Device::_fwkType() { return descriptor<Inventory::Smbus::Device>(); }
Zef::ZefType const* Inventory::Smbus::Device::fwkType() const { return _fwkType(); }
Zef::ZefType* Inventory::Gpio::_fwkType() { return descriptor<Inventory::Gpio>(); }
Zef::ZefType const* Inventory::Gpio::fwkType() const { return _fwkType(); }
Zef::ZefType* Fru::ConnectionEndpoint::_fwkType() { return descriptor<Fru::ConnectionEndpoint>(); }
Zef::ZefType const* Fru::ConnectionEndpoint::fwkType() const { return _fwkType(); }
// The value types have the static form alone, so their type must be known from the context.
Zef::ZefType* Inventory::SlotId::_fwkType() { return descriptor<Inventory::SlotId>(); }
Zef::ZefType* Fru::GenerationId::_fwkType() { return descriptor<Fru::GenerationId>(); }
Zef::ZefType* Hardware::SmbusDeviceId::_fwkType() { return descriptor<Hardware::SmbusDeviceId>(); }
Zef::ZefType* Dovik::EthAddr::_fwkType() { return descriptor<Dovik::EthAddr>(); }
