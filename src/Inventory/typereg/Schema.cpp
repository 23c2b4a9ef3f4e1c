/*
 * Builds at compile time the table that modelSchema hands out to describe the model's types to the
 * introspection library. Argument rows and flag words feed the attribute rows, these are grouped
 * into an array for each type that has attributes, and the types array ties each group to a
 * descriptor function, an object size and constructor arguments. Descriptors are held as function
 * pointers, so building the table calls no _fwkType. Names, numbers and argument types are plain
 * literals that the compiler does not compare with the model's headers, so a change there has to
 * be carried over here by hand.
 */
#include <Inventory/typereg/Registration.h>

#include <Inventory/model/Card.h>
#include <Inventory/model/CardConnectorNum.h>
#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/CardToPlaneConnector.h>
#include <Inventory/model/Cardplane.h>
#include <Inventory/model/Chassis.h>
#include <Inventory/model/DaughterCard.h>
#include <Inventory/model/DaughterCardSeepromDir.h>
#include <Inventory/model/DaughterDomain.h>
#include <Inventory/model/EndpointPlaneConnector.h>
#include <Inventory/model/FanTraySlotDesc.h>
#include <Inventory/model/MainPowerDomain.h>
#include <Inventory/model/ModularSystem.h>
#include <Inventory/model/PairedPlaneConnector.h>
#include <Inventory/model/PlaneConnector.h>
#include <Inventory/model/PlaneConnectorId.h>
#include <Inventory/model/PreMainPowerDomain.h>
#include <Inventory/model/StandbyDomain.h>

// The schema of the model: one row per type and per attribute, in the order of
// registration. Read it beside the model's headers.

namespace Inventory {

namespace {

using Zef::ArgRow;
using Zef::AttrRow;
using Zef::made;
using Zef::plain;
using Zef::TypeRow;
using Flags = Zef::ZefAttr::AttrFlags;

// Wraps the static _fwkType, which is no constant expression, in a function whose address is one;
// &t<X> can therefore sit in a constexpr row, and the descriptor is fetched when a reader calls
// the pointer.
template <class X>
Zef::ZefType* t() {
   return X::_fwkType();
}
// Does the same through Zef::Builtin for types such as bool, which cannot carry a static member of
// their own.
template <class T>
Zef::ZefType* builtin() {
   return Zef::Builtin<T>::_fwkType();
}
// These are already function pointers, so rows write them bare where a class of the model needs
// &t<X>.
constexpr auto u8 = &builtin<std::uint8_t>;
constexpr auto u16 = &builtin<std::uint16_t>;
constexpr auto u32 = &builtin<std::uint32_t>;
// long long stays a type of its own even on platforms where std::int64_t is long, so exchanging
// the two could select another Builtin specialisation.
constexpr auto i64 = &builtin<long long>;
constexpr auto boolean = &builtin<bool>;
constexpr auto text = &builtin<Zef::String8>;
constexpr auto name = &builtin<Zef::Name>;

// The flag words that occur, by the kind of attribute they describe.
constexpr Flags keyArg{0x00220109, 0x40000400};     // a constructor argument
// Differs from valueHash just by 0x10 in the second word.
constexpr Flags bound{0x00220001, 0x40000410};      // min and max
constexpr Flags valueHash{0x00220001, 0x40000400};  // CardConnectorNum::hash
constexpr Flags idHash{0x00020001, 0x00000400};     // PlaneConnectorId::hash
constexpr Flags fwkKey{0x00200001, 0x00000400};
constexpr Flags scalar{0x00220143, 0x01000400};
// This is scalar without 0x40 in the first word and 0x01000000 in the second, so the other boolean
// rows, which use scalar, are not interchangeable with it.
constexpr Flags flag{0x00220103, 0x00000400};  // ModularSystem::valid
// The first word is scalar's plus 0x08000000. The same bit turns valueMap into referenceMap:
// 0x01a20143 becomes 0x09a20143.
constexpr Flags reference{0x08220143, 0x01000400};
constexpr Flags valueMap{0x01a20143, 0x01000400};
constexpr Flags referenceMap{0x09a20143, 0x01000400};
// Keeps referenceMap's first word and adds 0x10000000 to the second, 0x01000400 becoming
// 0x11000400; child is derived from reference in the same way.
constexpr Flags collection{0x09a20143, 0x11000400};
constexpr Flags child{0x08220143, 0x11000400};
constexpr Flags references{0x09a20001, 0x00000400};  // Cardplane::planeConnector

// The last column of a made row has to agree with its flags: code22 goes with collection, code2
// with child and code20 with references.
constexpr auto code22 = Zef::instantiatingCollection;
constexpr auto code2 = Zef::singleChild;
constexpr auto code20 = Zef::referenceCollection;

// Each pair is a parameter's name and its type spelled as text, in constructor order. For example,
// deviceArgs mirrors Device(Zef::Name name, Hardware::SmbusDeviceId deviceId).
constexpr ArgRow valueArgs[] = {{"value", "U32"}};
constexpr ArgRow numArgs[] = {{"num", "Inventory::CardConnectorNum"}};
constexpr ArgRow idArgs[] = {{"slotId", "Inventory::SlotId"},
                             {"connectorNum", "Inventory::CardConnectorNum"}};
constexpr ArgRow planeIdArgs[] = {{"id", "Inventory::PlaneConnectorId"}};
constexpr ArgRow nameArgs[] = {{"name", "Zef::Name"}};
constexpr ArgRow dirArgs[] = {{"name", "Zef::Name"}, {"parentDir", "Zef::Dir"}};
// Holds the same type as slotArgs under another name. The name matters, because a collection that
// makes its members repeats it as the key name: "id" for slot descriptions, "slot" for cards.
constexpr ArgRow slotIdArgs[] = {{"id", "Inventory::SlotId"}};
constexpr ArgRow slotArgs[] = {{"slot", "Inventory::SlotId"}};
constexpr ArgRow endpointArgs[] = {{"id", "U32"}};
constexpr ArgRow deviceArgs[] = {{"name", "Zef::Name"}, {"deviceId", "Hardware::SmbusDeviceId"}};

// Numbering starts at 2 here and in planeConnectorId, the two types whose rows in types say true;
// the entity types start at 258, 386 or 514.
constexpr AttrRow cardConnectorNum[] = {
    plain("value", 2, u32, nullptr, keyArg, 2),
    plain("min", 3, u32, nullptr, bound, 0),
    plain("max", 4, u32, nullptr, bound, 0),
    plain("hash", 5, u32, nullptr, valueHash, 0),
};
// In a made row the member type comes first, then the key type and the member attribute that
// supplies the key: endpoint holds ConnectionEndpoint objects filed by their u32 id and built from
// that id alone. A fwkKey row has number 0 and repeats the key type of the collection that holds
// this type, here CardConnectorNum as in Card's connector, so the two change together.
constexpr AttrRow cardToPlaneConnector[] = {
    plain("num", 258, &t<CardConnectorNum>, nullptr, keyArg, 2),
    plain("numConnections", 259, u8, nullptr, scalar, 2),
    made("endpoint", 260, &t<Fru::ConnectionEndpoint>, u32, "id", collection, endpointArgs, code22),
    plain("fwkKey", 0, &t<CardConnectorNum>, nullptr, fwkKey, 0),
};
constexpr AttrRow planeConnectorId[] = {
    plain("slotId", 2, &t<SlotId>, nullptr, keyArg, 2),
    plain("connectorNum", 3, &t<CardConnectorNum>, nullptr, keyArg, 2),
    plain("hash", 4, u32, nullptr, idHash, 8),
};
constexpr AttrRow planeConnector[] = {
    plain("id", 258, &t<PlaneConnectorId>, nullptr, keyArg, 2),
};
// Starts at 386, which is 128 above PlaneConnector's 258; FruBase stands at the same distance from
// ComponentBase.
constexpr AttrRow endpointPlaneConnector[] = {
    made("endpoint", 386, &t<Fru::ConnectionEndpoint>, u32, "id", collection, endpointArgs, code22),
    plain("fwkKey", 0, &t<PlaneConnectorId>, nullptr, fwkKey, 0),
};
// The peer is a plain row without constructor arguments: it refers to a connector and does not
// describe how to make one.
constexpr AttrRow pairedPlaneConnector[] = {
    plain("peer", 386, &t<PlaneConnector>, nullptr, reference, 2),
    plain("pinCount", 387, u16, nullptr, scalar, 2),
    plain("fwkKey", 0, &t<PlaneConnectorId>, nullptr, fwkKey, 0),
};
// The first three collections carry the arguments to make their members. The last has an empty
// argument list and code20, so it describes references to connectors, keyed by the same
// PlaneConnectorId.
constexpr AttrRow cardplane[] = {
    made("powerSmbus", 258, &t<Smbus::Bus>, name, "name", collection, nameArgs, code22),
    made("pairedConnector", 259, &t<PairedPlaneConnector>, &t<PlaneConnectorId>, "id", collection,
         planeIdArgs, code22),
    made("endpointConnector", 260, &t<EndpointPlaneConnector>, &t<PlaneConnectorId>, "id", collection,
         planeIdArgs, code22),
    made("planeConnector", 261, &t<PlaneConnector>, &t<PlaneConnectorId>, "id", references, {}, code20),
};
// A single child has no key, hence the two nulls, but it still lists the arguments it is made
// from.
constexpr AttrRow standbyDomain[] = {
    made("gpio", 386, &t<Gpio>, nullptr, nullptr, child, deviceArgs, code2),
};
constexpr AttrRow daughterCardSeepromDir[] = {
    made("seeprom", 258, &t<Smbus::Device>, name, "name", collection, deviceArgs, code22),
};
constexpr AttrRow daughterDomain[] = {
    made("daughterCardSeepromDir", 386, &t<DaughterCardSeepromDir>, nullptr, nullptr, child, nameArgs, code2),
};
// This fanTraySlot maps a u8 to a SlotDesc by reference, whereas the one in chassis makes
// FanTraySlotDesc members keyed by SlotId.
constexpr AttrRow cardSlotDesc[] = {
    plain("logicalSlotId", 386, &t<SlotId>, nullptr, scalar, 2),
    plain("fanTraySlot", 387, &t<SlotDesc>, u8, referenceMap, 2),
    plain("ptpTimeSyncDelayOffset", 388, i64, nullptr, scalar, 2),
};
constexpr AttrRow fanTraySlotDesc[] = {
    plain("fabricSlotLabel", 386, text, nullptr, scalar, 2),
};
// The numbers start at 514, clear of the 258 to 268 used by ComponentBase and the 386 to 392 used
// by FruBase.
constexpr AttrRow chassis[] = {
    plain("sid", 514, text, nullptr, scalar, 2),
    plain("hwApi", 515, text, nullptr, scalar, 2),
    plain("minAddr", 516, &t<Dovik::EthAddr>, nullptr, scalar, 2),
    plain("maxAddr", 517, &t<Dovik::EthAddr>, nullptr, scalar, 2),
    plain("systemMacAddr", 518, &t<Dovik::EthAddr>, nullptr, scalar, 2),
    made("cardSlot", 519, &t<CardSlotDesc>, &t<SlotId>, "id", collection, slotIdArgs, code22),
    made("powerSupplySlot", 520, &t<SlotDesc>, &t<SlotId>, "id", collection, slotIdArgs, code22),
    made("fanTraySlot", 521, &t<FanTraySlotDesc>, &t<SlotId>, "id", collection, slotIdArgs, code22),
    made("cardplane", 522, &t<Cardplane>, nullptr, nullptr, child, nameArgs, code2),
    plain("errDisableOnXcvrOverheat", 523, boolean, nullptr, scalar, 2),
    plain("multiplePortNumberingsSupported", 524, boolean, nullptr, scalar, 2),
    made("supportedPortNumbering", 525, &t<PortNumberingScheme>, name, "name", collection, nameArgs, code22),
    plain("hwEpoch", 526, text, nullptr, scalar, 2),
};
// Here seeprom is one unkeyed child; in daughterCardSeepromDir the same name and member type form
// a collection keyed by name.
constexpr AttrRow daughterCard[] = {
    made("seeprom", 514, &t<Smbus::Device>, nullptr, nullptr, child, deviceArgs, code2),
    made("smbus", 515, &t<Smbus::Bus>, name, "name", collection, nameArgs, code22),
    plain("fdlHash", 516, text, nullptr, scalar, 2),
    plain("fwkKey", 0, name, nullptr, fwkKey, 0),
};
// For a map the value type precedes the key type, so suboptimalSlots maps text to a boolean.
constexpr AttrRow card[] = {
    plain("slot", 514, &t<SlotId>, nullptr, keyArg, 2),
    plain("slotDesc", 515, &t<CardSlotDesc>, nullptr, reference, 2),
    plain("suboptimalSlots", 516, boolean, text, valueMap, 2),
    plain("cardType", 517, text, nullptr, scalar, 2),
    made("connector", 518, &t<CardToPlaneConnector>, &t<CardConnectorNum>, "num", collection, numArgs,
         code22),
    plain("fdlHash", 519, text, nullptr, scalar, 2),
    plain("generationIdMarker", 520, &t<Fru::GenerationId>, nullptr, scalar, 2),
    made("daughterCard", 521, &t<DaughterCard>, name, "name", collection, nameArgs, code22),
    plain("hwEpoch", 522, text, nullptr, scalar, 2),
    plain("fwkKey", 0, &t<SlotId>, nullptr, fwkKey, 0),
};
constexpr AttrRow modularSystem[] = {
    made("chassis", 258, &t<Chassis>, nullptr, nullptr, child, nameArgs, code2),
    made("card", 259, &t<Card>, &t<SlotId>, "slot", collection, slotArgs, code22),
    plain("portRole", 260, text, text, valueMap, 2),
    plain("valid", 261, boolean, nullptr, flag, 2),
    plain("generationIdMarker", 262, &t<Fru::GenerationId>, nullptr, scalar, 2),
};

// A row stands after the rows of the listed types that its attributes refer to, as with
// DaughterCard before Card and both before ModularSystem. "value" names the attribute of
// CardConnectorNum numbered 2. The four rows built from dirArgs end in "entityPtr" and need the
// explicit nullptr before it, because the columns are positional; two of them have no attributes
// of their own and pass an empty list.
constexpr TypeRow types[] = {
    {&t<CardConnectorNum>, true, sizeof(CardConnectorNum), valueArgs, cardConnectorNum, "value"},
    {&t<CardToPlaneConnector>, false, sizeof(CardToPlaneConnector), numArgs, cardToPlaneConnector},
    {&t<PlaneConnectorId>, true, sizeof(PlaneConnectorId), idArgs, planeConnectorId},
    {&t<PlaneConnector>, false, sizeof(PlaneConnector), planeIdArgs, planeConnector},
    {&t<EndpointPlaneConnector>, false, sizeof(EndpointPlaneConnector), planeIdArgs, endpointPlaneConnector},
    {&t<PairedPlaneConnector>, false, sizeof(PairedPlaneConnector), planeIdArgs, pairedPlaneConnector},
    {&t<Cardplane>, false, sizeof(Cardplane), nameArgs, cardplane},
    {&t<StandbyDomain>, false, sizeof(StandbyDomain), dirArgs, standbyDomain, nullptr, "entityPtr"},
    {&t<DaughterCardSeepromDir>, false, sizeof(DaughterCardSeepromDir), nameArgs, daughterCardSeepromDir},
    {&t<DaughterDomain>, false, sizeof(DaughterDomain), dirArgs, daughterDomain, nullptr, "entityPtr"},
    {&t<PreMainPowerDomain>, false, sizeof(PreMainPowerDomain), dirArgs, {}, nullptr, "entityPtr"},
    {&t<MainPowerDomain>, false, sizeof(MainPowerDomain), dirArgs, {}, nullptr, "entityPtr"},
    {&t<CardSlotDesc>, false, sizeof(CardSlotDesc), slotIdArgs, cardSlotDesc},
    {&t<FanTraySlotDesc>, false, sizeof(FanTraySlotDesc), slotIdArgs, fanTraySlotDesc},
    {&t<Chassis>, false, sizeof(Chassis), nameArgs, chassis},
    {&t<DaughterCard>, false, sizeof(DaughterCard), nameArgs, daughterCard},
    {&t<Card>, false, sizeof(Card), slotArgs, card},
    {&t<ModularSystem>, false, sizeof(ModularSystem), nameArgs, modularSystem},
};

}  // namespace

// The span views a constant-initialised array with static storage, so it never dangles and is
// usable even from another file's static initialiser.
std::span<Zef::TypeRow const> modelSchema() { return types; }

}  // namespace Inventory
