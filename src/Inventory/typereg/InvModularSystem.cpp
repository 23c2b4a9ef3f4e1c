/*
 * Registers the module's schema and, while the library is being loaded, requests the type
 * descriptors and keeps pointers to their attribute descriptors for retainedAttr() to find later.
 * The constructor of staticInit walks retainedTable, binds each type's qualified name, fills kept
 * in table order and finally calls zefInitInvModularSystem(), the function that each _fwkType() in
 * Descriptors.cpp also hands to lazyType. Independently of that, a block of type names is laid out
 * from sectionNames and placed in a section of its own.
 */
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
#include <Inventory/typereg/Registration.h>

#include <array>
#include <cstring>

// The module's registration and what runs when the library is loaded.

namespace Inventory {

namespace {

// Initialized with a constant, so it already reads false when a static initializer of another file
// requests a type before staticInit has run.
bool registered = false;

// Requested before the schema is registered, in the order of their qualified
// names, so that descriptors join their bases' derived types in that order.
constexpr Zef::TypeFn requestFirst[] = {
    &Card::_fwkType,
    &CardConnectorNum::_fwkType,
    &CardSlotDesc::_fwkType,
    &CardToPlaneConnector::_fwkType,
    &Cardplane::_fwkType,
    &Chassis::_fwkType,
    &DaughterCard::_fwkType,
    &DaughterCardSeepromDir::_fwkType,
    &DaughterDomain::_fwkType,
    &EndpointPlaneConnector::_fwkType,
    &FanTraySlotDesc::_fwkType,
    &FruBase::_fwkType,
    &MainPowerDomain::_fwkType,
    &ModularSystem::_fwkType,
    &PairedPlaneConnector::_fwkType,
    &PlaneConnector::_fwkType,
    &PlaneConnectorId::_fwkType,
    &PreMainPowerDomain::_fwkType,
    &SlotDesc::_fwkType,
    &StandbyDomain::_fwkType,
    &Zef::Dir::_fwkType,
    &Zef::Entity::_fwkType,
};

// The attributes of each entity type whose descriptors are kept at load.
struct Retained {
   // A function, not a descriptor: filling the table requests no type; StaticInit does that.
   Zef::TypeFn type;
   char const* qualifiedName;
   // Empty for the two value types, which only get their qualified names bound.
   std::initializer_list<char const*> names;
};
constexpr char const* msg = "zefNboAttrLogSaForMsgChannel";
constexpr char const* has = "zefHasAttrLogInterface";
Retained const retainedTable[] = {
    {&CardConnectorNum::_fwkType, "Inventory::CardConnectorNum", {}},
    {&CardToPlaneConnector::_fwkType,
     "Inventory::CardToPlaneConnector",
     {msg, has, "num", "numConnections", "endpoint", "fwkKey"}},
    {&PlaneConnectorId::_fwkType, "Inventory::PlaneConnectorId", {}},
    {&PlaneConnector::_fwkType, "Inventory::PlaneConnector", {msg, has, "id"}},
    {&EndpointPlaneConnector::_fwkType,
     "Inventory::EndpointPlaneConnector",
     {msg, has, "endpoint", "fwkKey"}},
    {&PairedPlaneConnector::_fwkType,
     "Inventory::PairedPlaneConnector",
     {msg, has, "peer", "pinCount", "fwkKey"}},
    {&Cardplane::_fwkType,
     "Inventory::Cardplane",
     {msg, has, "powerSmbus", "pairedConnector", "endpointConnector", "planeConnector"}},
    {&StandbyDomain::_fwkType, "Inventory::StandbyDomain", {msg, has, "gpio"}},
    {&DaughterCardSeepromDir::_fwkType, "Inventory::DaughterCardSeepromDir", {msg, has, "seeprom"}},
    {&DaughterDomain::_fwkType, "Inventory::DaughterDomain", {msg, has, "daughterCardSeepromDir"}},
    {&PreMainPowerDomain::_fwkType, "Inventory::PreMainPowerDomain", {msg, has}},
    {&MainPowerDomain::_fwkType, "Inventory::MainPowerDomain", {msg, has}},
    {&CardSlotDesc::_fwkType,
     "Inventory::CardSlotDesc",
     {msg, has, "logicalSlotId", "fanTraySlot", "ptpTimeSyncDelayOffset"}},
    {&FanTraySlotDesc::_fwkType, "Inventory::FanTraySlotDesc", {msg, has, "fabricSlotLabel"}},
    {&Chassis::_fwkType,
     "Inventory::Chassis",
     {msg, has, "sid", "hwApi", "minAddr", "maxAddr", "systemMacAddr", "cardSlot", "powerSupplySlot",
      "fanTraySlot", "cardplane", "errDisableOnXcvrOverheat", "multiplePortNumberingsSupported",
      "supportedPortNumbering", "hwEpoch"}},
    {&DaughterCard::_fwkType, "Inventory::DaughterCard", {msg, has, "seeprom", "smbus", "fdlHash", "fwkKey"}},
    {&Card::_fwkType,
     "Inventory::Card",
     {msg, has, "slot", "slotDesc", "suboptimalSlots", "cardType", "connector", "fdlHash",
      "generationIdMarker", "daughterCard", "hwEpoch", "fwkKey"}},
    {&ModularSystem::_fwkType,
     "Inventory::ModularSystem",
     {msg, has, "chassis", "card", "portRole", "valid", "generationIdMarker"}},
};

struct Kept {
   Zef::ZefType const* type;
   char const* name;
   Zef::ZefAttr const* attr;
};
// Has to cover the names of all rows in retainedTable: 6 for CardToPlaneConnector, 3 for
// PlaneConnector and so on, up to 7 for ModularSystem, make 85. A new name needs a larger count.
constexpr std::size_t keptCount = 85;
std::array<Kept, keptCount> kept{};

// What the loader runs: bind each type's qualified name, keep the attribute
// descriptors the adapters read, then try the registration once more.
struct StaticInit {
   // Reads retainedTable and writes kept, which therefore have to be defined above staticInit:
   // objects of one file are initialized in the order of their definitions.
   StaticInit() {
      std::size_t n = 0;
      for (Retained const& row : retainedTable) {
         Zef::ZefType::typeNodeIs(row.type(), Zef::Name(row.qualifiedName));
         for (char const* name : row.names) {
            Zef::ZefType* type = row.type();
            Zef::Ptr<Zef::ZefAttr const> found =
                static_cast<Zef::ZefTypeAttr const*>(type->type_Attr())->attr(Zef::Name(name));
            // Once the array is full, further names are dropped silently and retainedAttr()
            // answers null for them.
            if (n < keptCount) kept[n++] = {type, name, found.ptr()};
         }
      }
      zefInitInvModularSystem();
   }
} const staticInit;

// The qualified type names in reverse model order, NUL-terminated, a name of
// 32 bytes or more starting on a 32-byte boundary.
constexpr char const* sectionNames[] = {
    "Inventory::ModularSystem",        "Inventory::Card",
    "Inventory::DaughterCard",         "Inventory::Chassis",
    "Inventory::FanTraySlotDesc",      "Inventory::CardSlotDesc",
    "Inventory::MainPowerDomain",      "Inventory::PreMainPowerDomain",
    "Inventory::DaughterDomain",       "Inventory::DaughterCardSeepromDir",
    "Inventory::StandbyDomain",        "Inventory::Cardplane",
    "Inventory::PairedPlaneConnector", "Inventory::EndpointPlaneConnector",
    "Inventory::PlaneConnector",       "Inventory::PlaneConnectorId",
    "Inventory::CardToPlaneConnector", "Inventory::CardConnectorNum",
};
constexpr std::size_t length(char const* s) {
   std::size_t n = 0;
   while (s[n]) ++n;
   return n;
}
// Adds up the layout that makeSection() fills. The first nine names end at 218;
// DaughterCardSeepromDir needs 34 bytes with its NUL, so it moves up to 224 and ends at 258. The
// last name ends at 508.
constexpr std::size_t sectionSize() {
   std::size_t at = 0;
   for (char const* name : sectionNames) {
      std::size_t const size = length(name) + 1;
      // The size includes the NUL: the 31 characters of Inventory::PairedPlaneConnector count as
      // 32, so that name moves from 304 to 320.
      if (size >= 32) at = (at + 31) / 32 * 32;
      at += size;
   }
   return at;
}
struct TypeSection {
   char bytes[sectionSize()];
};
// Must place the names exactly as sectionSize() counts them, since that sum is the array's bound.
// The gaps before aligned names stay zero.
constexpr TypeSection makeSection() {
   TypeSection s{};
   std::size_t at = 0;
   for (char const* name : sectionNames) {
      std::size_t const size = length(name) + 1;
      if (size >= 32) at = (at + 31) / 32 * 32;
      for (std::size_t i = 0; i < size; ++i) s.bytes[at + i] = name[i];
      at += size;
   }
   return s;
}
// Stops the build when a changed name list alters the total size.
static_assert(sizeof(TypeSection) == 508);
// Aligning the object itself turns offsets that are multiples of 32 into aligned addresses.
// gnu::used keeps it in the binary although no code refers to it.
[[gnu::section(".zef.type"), gnu::aligned(32), gnu::used]] TypeSection zefTypeSection = makeSection();

}  // namespace

// Can run repeatedly, as staticInit calls it and lazyType receives it from each _fwkType(); the
// same flag goes along each time.
void zefInitInvModularSystem() { Zef::registerSchema(registered, "Inventory", modelSchema(), requestFirst); }

// Looks only under the given type, not under its bases: "id" is kept for PlaneConnector, so asking
// for it with PairedPlaneConnector answers null. Until staticInit has filled kept, nothing is
// found.
Zef::ZefAttr const* retainedAttr(Zef::ZefType const* type, char const* name) {
   for (Kept const& k : kept) {
      // The null test has to precede strcmp: a null type matches an unfilled entry, whose name is
      // null.
      if (k.type == type && k.name && std::strcmp(k.name, name) == 0) return k.attr;
   }
   return nullptr;
}

}  // namespace Inventory
