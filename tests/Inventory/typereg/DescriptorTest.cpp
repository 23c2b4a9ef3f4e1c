/*
 * Checks the run-time type descriptors of the model: their names, bases, derived-type queues and
 * attributes. One table, rows, lists each type with its short name and its base, and the first and
 * third tests take their expectations from it. The other two tests spell out their own lists, so a
 * new model type has to be entered in several places. Descriptors are compared by address
 * throughout, which works because each _fwkType function is expected to return the same pointer on
 * every call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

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
#include <Zef/type/Type.h>

namespace Inventory {
namespace {

using TypeFn = Zef::ZefType* (*)();

// Holds functions rather than descriptor pointers, so filling the table at load time creates no
// descriptor; each one is fetched when a test calls the function.
struct Row {
   TypeFn type;
   char const* name;
   // Being null also decides the expected isValue and isEntity answers in the first test.
   TypeFn base;  // null for the value types
};

// The eighteen types in model order.
Row const rows[] = {
    {&CardConnectorNum::_fwkType, "CardConnectorNum", nullptr},
    {&CardToPlaneConnector::_fwkType, "CardToPlaneConnector", &Zef::Entity::_fwkType},
    {&PlaneConnectorId::_fwkType, "PlaneConnectorId", nullptr},
    {&PlaneConnector::_fwkType, "PlaneConnector", &Zef::Entity::_fwkType},
    {&EndpointPlaneConnector::_fwkType, "EndpointPlaneConnector", &PlaneConnector::_fwkType},
    {&PairedPlaneConnector::_fwkType, "PairedPlaneConnector", &PlaneConnector::_fwkType},
    {&Cardplane::_fwkType, "Cardplane", &Zef::Entity::_fwkType},
    {&StandbyDomain::_fwkType, "StandbyDomain", &Zef::Dir::_fwkType},
    {&DaughterCardSeepromDir::_fwkType, "DaughterCardSeepromDir", &Zef::Entity::_fwkType},
    {&DaughterDomain::_fwkType, "DaughterDomain", &Zef::Dir::_fwkType},
    {&PreMainPowerDomain::_fwkType, "PreMainPowerDomain", &Zef::Dir::_fwkType},
    {&MainPowerDomain::_fwkType, "MainPowerDomain", &Zef::Dir::_fwkType},
    {&CardSlotDesc::_fwkType, "CardSlotDesc", &SlotDesc::_fwkType},
    {&FanTraySlotDesc::_fwkType, "FanTraySlotDesc", &SlotDesc::_fwkType},
    {&Chassis::_fwkType, "Chassis", &FruBase::_fwkType},
    {&DaughterCard::_fwkType, "DaughterCard", &FruBase::_fwkType},
    {&Card::_fwkType, "Card", &FruBase::_fwkType},
    {&ModularSystem::_fwkType, "ModularSystem", &Zef::Entity::_fwkType},
};

// One descriptor per type for the life of the process, bound to the type's
// qualified name and holding its short name and its base's descriptor.
TEST(Descriptors, EachTypeHasOneDescriptorBoundToItsQualifiedName) {
   for (Row const& row : rows) {
      SCOPED_TRACE(row.name);
      Zef::ZefType const* type = row.type();
      // Stops the test here on null, since the checks below dereference the pointer.
      ASSERT_NE(type, nullptr);
      // A second call has to give the same address, not merely an equal descriptor.
      EXPECT_EQ(row.type(), type);
      std::string const qualified = std::string("Inventory::") + row.name;
      // Finds the descriptor by name alone, for example "Inventory::Card", and must arrive at the
      // very object that the type's own function returned.
      EXPECT_EQ(Zef::ZefType::typeNode(Zef::Name(qualified.c_str())), type);
      EXPECT_EQ(type->qualifiedName().stdString(), qualified);
      EXPECT_EQ(type->name().stdString(), row.name);
      EXPECT_EQ(type->base(), row.base ? row.base() : nullptr);
      EXPECT_EQ(type->isValue(), row.base == nullptr);
      EXPECT_EQ(type->isEntity(), row.base != nullptr);
   }
}

// X is the static type of the pointer and sets the expected descriptor, so callers must pass a
// pointer declared with the object's exact class. A Card held as Ptr<FruBase> would be compared
// with FruBase's descriptor and fail.
template <class X>
void expectOwnType(Zef::Ptr<X> const& x) {
   // Going through the Entity base makes the call depend on the object's real class instead of on
   // X.
   Zef::Entity const& entity = *x;
   EXPECT_EQ(entity.fwkType(), X::_fwkType()) << X::_fwkType()->name().stdString();
}

// The framework learns an entity's type from the entity, through any base.
TEST(Descriptors, EveryEntityAnswersItsOwnTypesDescriptor) {
   // Most objects come from their owners, the way the model builds them; types that have no owner
   // in this test are created directly.
   auto system = modularSystemFactory(Zef::Name("sys"));
   auto chassis = system->chassisIs(Zef::Name("ch"));
   auto card = system->cardIs(2);
   auto plane = chassis->cardplaneIs(Zef::Name("plane"));
   // The domain is a temporary released at the end of this statement; seeprom holds its own
   // reference for the check below.
   auto seeprom =
       Zef::create<DaughterDomain>(Zef::Name("daughter"))->daughterCardSeepromDirIs(Zef::Name("d"));
   expectOwnType(system);
   expectOwnType(chassis);
   expectOwnType(card);
   expectOwnType(plane);
   expectOwnType(seeprom);
   expectOwnType(card->connectorIs(1));
   expectOwnType(card->daughterCardIs(Zef::Name("dc")));
   expectOwnType(plane->pairedConnectorIs({2, 1}));
   expectOwnType(plane->endpointConnectorIs({2, 1}));
   // Created directly because the plane's two setters used above give the derived kinds. It shows
   // that the base class answers with its own descriptor.
   expectOwnType(Zef::create<PlaneConnector>(PlaneConnectorId(2, 2)));
   expectOwnType(chassis->cardSlotIs(2));
   expectOwnType(chassis->fanTraySlotIs(1));
   expectOwnType(Zef::create<StandbyDomain>(Zef::Name("standby")));
   expectOwnType(Zef::create<DaughterDomain>(Zef::Name("daughter")));
   expectOwnType(Zef::create<PreMainPowerDomain>(Zef::Name("preMain")));
   expectOwnType(Zef::create<MainPowerDomain>(Zef::Name("main")));
   // Values are no entities and cannot go through expectOwnType. With the sixteen entity checks
   // above, these two cover all eighteen rows.
   EXPECT_EQ(CardConnectorNum(7).fwkType(), CardConnectorNum::_fwkType());
   EXPECT_EQ(PlaneConnectorId(1, 7).fwkType(), PlaneConnectorId::_fwkType());
}

// Each entity descriptor joins its base's queue of derived types once, in the
// order in which the registration requested them (ASCII order of the
// qualified names; PlaneConnector is made inside EndpointPlaneConnector's
// request). The value types stand in no queue.
TEST(Descriptors, DerivedTypesJoinTheirBasesQueueInRequestOrder) {
   std::vector<Zef::ZefType const*> model;
   for (Row const& row : rows) model.push_back(row.type());
   // Returns the base's queue in its own order, reduced to the types in rows. Bases such as
   // Zef::Entity may have derived types outside this model, and those must not upset the
   // comparison.
   auto modelDerived = [&](Zef::ZefType const* base) {
      std::vector<Zef::ZefType const*> out;
      for (auto const& d : base->derivedTypes()) {
         // Only foreign types are dropped, not repeats, so a type that had joined its queue twice
         // would show up twice and fail the comparison.
         if (std::find(model.begin(), model.end(), d.ptr()) != model.end()) out.push_back(d.ptr());
      }
      return out;
   };
   struct Queue {
      TypeFn base;
      // The list only points at an array that lives as long as queues does, so a Queue must not be
      // copied to anything that outlives it.
      std::initializer_list<TypeFn> derived;
   };
   // Uppercase sorts before lowercase in ASCII, so CardToPlaneConnector ('T') precedes Cardplane
   // ('p'). PlaneConnector takes the place of EndpointPlaneConnector's request, which puts it
   // ahead of ModularSystem.
   Queue const queues[] = {
       {&Zef::Entity::_fwkType,
        {&CardToPlaneConnector::_fwkType, &Cardplane::_fwkType, &DaughterCardSeepromDir::_fwkType,
         &PlaneConnector::_fwkType, &ModularSystem::_fwkType}},
       {&Zef::Dir::_fwkType,
        {&DaughterDomain::_fwkType, &MainPowerDomain::_fwkType, &PreMainPowerDomain::_fwkType,
         &StandbyDomain::_fwkType}},
       {&FruBase::_fwkType, {&Card::_fwkType, &Chassis::_fwkType, &DaughterCard::_fwkType}},
       {&SlotDesc::_fwkType, {&CardSlotDesc::_fwkType, &FanTraySlotDesc::_fwkType}},
       {&PlaneConnector::_fwkType, {&EndpointPlaneConnector::_fwkType, &PairedPlaneConnector::_fwkType}},
   };
   std::size_t placed = 0;
   for (Queue const& q : queues) {
      std::vector<Zef::ZefType const*> want;
      for (TypeFn d : q.derived) want.push_back(d());
      // Comparing whole vectors checks members, order and number at once.
      EXPECT_EQ(modelDerived(q.base()), want) << q.base()->name().stdString();
      placed += want.size();
   }
   // 5 + 4 + 3 + 2 + 2 = 16, which is the eighteen rows less the two value types. It catches an
   // entity type left out of the table above.
   EXPECT_EQ(placed, 16u);
   for (Zef::ZefType const* type : model) {
      // PlaneConnector is the one model type that others derive from; a new derived type elsewhere
      // in the model has to be allowed for here.
      EXPECT_TRUE(type->derivedTypes().empty() || type == PlaneConnector::_fwkType())
          << type->name().stdString();
   }
}

// The names whose attribute descriptors the library keeps when it is loaded,
// for the attribute-log adapters: each resolves on its type's node. (The kept
// pointers themselves are internal to the library.)
TEST(Descriptors, EveryKeptAttributeNameResolvesOnItsType) {
   struct Kept {
      TypeFn type;
      std::initializer_list<char const*> names;
   };
   // Every row below starts with these two names, and each type must own its own pair.
   char const* const msg = "zefNboAttrLogSaForMsgChannel";
   char const* const has = "zefHasAttrLogInterface";
   Kept const kept[] = {
       {&CardToPlaneConnector::_fwkType, {msg, has, "num", "numConnections", "endpoint", "fwkKey"}},
       {&PlaneConnector::_fwkType, {msg, has, "id"}},
       {&EndpointPlaneConnector::_fwkType, {msg, has, "endpoint", "fwkKey"}},
       {&PairedPlaneConnector::_fwkType, {msg, has, "peer", "pinCount", "fwkKey"}},
       {&Cardplane::_fwkType,
        {msg, has, "powerSmbus", "pairedConnector", "endpointConnector", "planeConnector"}},
       {&StandbyDomain::_fwkType, {msg, has, "gpio"}},
       {&DaughterCardSeepromDir::_fwkType, {msg, has, "seeprom"}},
       {&DaughterDomain::_fwkType, {msg, has, "daughterCardSeepromDir"}},
       {&PreMainPowerDomain::_fwkType, {msg, has}},
       {&MainPowerDomain::_fwkType, {msg, has}},
       {&CardSlotDesc::_fwkType, {msg, has, "logicalSlotId", "fanTraySlot", "ptpTimeSyncDelayOffset"}},
       {&FanTraySlotDesc::_fwkType, {msg, has, "fabricSlotLabel"}},
       {&Chassis::_fwkType,
        {msg, has, "sid", "hwApi", "minAddr", "maxAddr", "systemMacAddr", "cardSlot", "powerSupplySlot",
         "fanTraySlot", "cardplane", "errDisableOnXcvrOverheat", "multiplePortNumberingsSupported",
         "supportedPortNumbering", "hwEpoch"}},
       {&DaughterCard::_fwkType, {msg, has, "seeprom", "smbus", "fdlHash", "fwkKey"}},
       {&Card::_fwkType,
        {msg, has, "slot", "slotDesc", "suboptimalSlots", "cardType", "connector", "fdlHash",
         "generationIdMarker", "daughterCard", "hwEpoch", "fwkKey"}},
       {&ModularSystem::_fwkType, {msg, has, "chassis", "card", "portRole", "valid", "generationIdMarker"}},
   };
   std::size_t count = 0;
   for (Kept const& k : kept) {
      Zef::ZefType const* type = k.type();
      for (char const* name : k.names) {
         ++count;
         Zef::Ptr<Zef::ZefAttr const> found = type->type_Attr()->attr(Zef::Name(name));
         // Stops at the first name that does not resolve, because the next line dereferences the
         // result.
         ASSERT_TRUE(found) << type->name().stdString() << "." << name;
         // The attribute must belong to this very type: one found on a base would have another
         // owner. EndpointPlaneConnector, for instance, may not answer with PlaneConnector's
         // attribute.
         EXPECT_EQ(found->owner(), type) << type->name().stdString() << "." << name;
      }
   }
   // Sixteen types with the two shared names give 32, and the other names add 53. A name added to
   // or dropped from the table must change this total too.
   EXPECT_EQ(count, 85u);
}

}  // namespace
}  // namespace Inventory
