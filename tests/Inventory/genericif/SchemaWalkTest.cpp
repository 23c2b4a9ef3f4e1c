// Walks the registered schema of the eighteen model types and reaches every
// own attribute through the type's generic wrapper, comparing what the
// generic operations read and write with the typed model.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include <Inventory/model/CardConnectorNum.h>
#include <Inventory/model/PlaneConnectorId.h>

#include <Zef/type/Introspection.h>
#include <Zef/type/Schema.h>

#include "Tree.h"

namespace {

using namespace generictest;
using namespace Inventory;

// Reads an attribute through the typed model, rendered as the generic interface renders it.
using Read = std::function<std::string(Zef::Entity&, GenericIf const* key)>;

// Renders a typed value through the same valueOf and strRep path that a generic read takes, so
// both sides of a comparison are text built alike.
template <class T>
std::string v(T const& x) {
   return str(Zef::valueOf(x, true));
}
// Renders an entity pointer through its generic wrapper. The walk expects an empty pointer to come
// out as "None", which is how it recognises a deleted child or member.
template <class E>
std::string ref(Zef::Ptr<E> const& p) {
   return str(wrap(p.ptr()));
}
// Unpacks a generic key into the type the typed accessor wants. The key is dereferenced unchecked,
// so only oracle entries for keyed attributes may call this; entries for plain attributes get a
// null key and ignore it.
template <class T>
T k(GenericIf const* key) {
   return Zef::valueFrom<T>(*key);
}
// Makes one oracle entry from an accessor written against the concrete type X. The first half of
// the pair is a const string so that the pair matches the map's own element type in the
// initializer list.
template <class X, class F>
std::pair<std::string const, Read> typed(char const* name, F f) {
   // The cast from Entity to X has no run-time check. It holds because the walk takes the entity
   // from tree.of(type), and that type is or derives from the one named in the entry.
   return {name, [f](Zef::Entity& e, GenericIf const* key) { return f(static_cast<X&>(e), key); }};
}
using K = GenericIf const*;

// The eighteen registered types, in model order.
std::vector<Zef::ZefType const*> modelTypes() {
   std::vector<Zef::ZefType const*> types;
   for (char const* name :
        {"CardConnectorNum", "CardToPlaneConnector", "PlaneConnectorId", "PlaneConnector",
         "EndpointPlaneConnector", "PairedPlaneConnector", "Cardplane", "StandbyDomain",
         "DaughterCardSeepromDir", "DaughterDomain", "PreMainPowerDomain", "MainPowerDomain", "CardSlotDesc",
         "FanTraySlotDesc", "Chassis", "DaughterCard", "Card", "ModularSystem"}) {
      Zef::ZefType const* t = Zef::ZefType::typeNode(Zef::Name(std::string("Inventory::") + name));
      // A name that isn't registered fails the test here but doesn't stop the loop. The null is
      // left out of the result, so callers may dereference each element, and the count of 18 in
      // the first walk fails as well.
      EXPECT_NE(t, nullptr) << name;
      if (t) types.push_back(t);
   }
   return types;
}

// Keys are "Type.attribute", where the type is the one that declares the attribute.
// StandbyDomain's entry attribute is therefore looked up as "Dir.entry". The size of the map is
// part of the first test's completeness check, so an entry may be added or removed only together
// with the attribute it reads.
std::map<std::string, Read> const oracle = {
    typed<CardToPlaneConnector>("CardToPlaneConnector.num", [](auto& x, K) { return v(x.num()); }),
    typed<CardToPlaneConnector>("CardToPlaneConnector.numConnections",
                                [](auto& x, K) { return v(x.numConnections()); }),
    typed<CardToPlaneConnector>("CardToPlaneConnector.endpoint",
                                [](auto& x, K key) { return ref(x.endpoint(k<std::uint32_t>(key))); }),
    typed<PlaneConnector>("PlaneConnector.id", [](auto& x, K) { return v(x.id()); }),
    typed<EndpointPlaneConnector>("EndpointPlaneConnector.endpoint",
                                  [](auto& x, K key) { return ref(x.endpoint(k<std::uint32_t>(key))); }),
    typed<PairedPlaneConnector>("PairedPlaneConnector.peer", [](auto& x, K) { return ref(x.peer()); }),
    typed<PairedPlaneConnector>("PairedPlaneConnector.pinCount", [](auto& x, K) { return v(x.pinCount()); }),
    typed<Cardplane>("Cardplane.powerSmbus",
                     [](auto& x, K key) { return ref(x.powerSmbus(k<Zef::Name>(key))); }),
    typed<Cardplane>("Cardplane.pairedConnector",
                     [](auto& x, K key) { return ref(x.pairedConnector(k<PlaneConnectorId>(key))); }),
    typed<Cardplane>("Cardplane.endpointConnector",
                     [](auto& x, K key) { return ref(x.endpointConnector(k<PlaneConnectorId>(key))); }),
    typed<Cardplane>("Cardplane.planeConnector",
                     [](auto& x, K key) {
                        // A plane connector can live in either of two maps, so the typed read has
                        // to combine them: the paired connector with this id if there is one, else
                        // the endpoint connector, which may be empty and then reads as "None".
                        auto id = k<PlaneConnectorId>(key);
                        auto paired = x.pairedConnector(id);
                        return paired ? ref(paired) : ref(x.endpointConnector(id));
                     }),
    typed<Zef::Dir>("Dir.subdir", [](auto& x, K key) { return ref(x.subdir(k<Zef::Name>(key))); }),
    typed<Zef::Dir>("Dir.mountImmediate", [](auto& x, K) { return v(x.mountImmediate()); }),
    typed<Zef::Dir>("Dir.entryState", [](auto& x, K key) { return v(x.entryState(k<Zef::Name>(key))); }),
    typed<Zef::Dir>("Dir.compatibilityEntryState",
                    [](auto& x, K key) { return v(x.compatibilityEntryState(k<Zef::Name>(key))); }),
    typed<Zef::Dir>("Dir.entry", [](auto& x, K key) { return v(x.entry(k<Zef::Name>(key))); }),
    typed<Zef::Dir>("Dir.compatibilityEntry",
                    [](auto& x, K key) { return v(x.compatibilityEntry(k<Zef::Name>(key))); }),
    typed<Zef::Dir>("Dir.entityPtr", [](auto& x, K key) { return ref(x.entityPtr(k<Zef::Name>(key))); }),
    typed<Zef::Dir>("Dir.entityRef", [](auto& x, K key) { return v(x.entityRef(k<Zef::Name>(key))); }),
    typed<Zef::Dir>("Dir.mountFlags", [](auto& x, K) { return v(x.mountFlags()); }),
    typed<Zef::Dir>("Dir.globalDir", [](auto& x, K) { return ref(x.globalDir()); }),
    typed<StandbyDomain>("StandbyDomain.gpio", [](auto& x, K) { return ref(x.gpio()); }),
    typed<DaughterCardSeepromDir>("DaughterCardSeepromDir.seeprom",
                                  [](auto& x, K key) { return ref(x.seeprom(k<Zef::Name>(key))); }),
    typed<DaughterDomain>("DaughterDomain.daughterCardSeepromDir",
                          [](auto& x, K) { return ref(x.daughterCardSeepromDir()); }),
    typed<CardSlotDesc>("CardSlotDesc.logicalSlotId", [](auto& x, K) { return v(x.logicalSlotId()); }),
    typed<CardSlotDesc>("CardSlotDesc.fanTraySlot",
                        [](auto& x, K key) { return ref(x.fanTraySlot(k<std::uint8_t>(key))); }),
    typed<CardSlotDesc>("CardSlotDesc.ptpTimeSyncDelayOffset",
                        [](auto& x, K) { return v(x.ptpTimeSyncDelayOffset()); }),
    typed<FanTraySlotDesc>("FanTraySlotDesc.fabricSlotLabel",
                           [](auto& x, K) { return v(x.fabricSlotLabel()); }),
    typed<Chassis>("Chassis.sid", [](auto& x, K) { return v(x.sid()); }),
    typed<Chassis>("Chassis.hwApi", [](auto& x, K) { return v(x.hwApi()); }),
    typed<Chassis>("Chassis.minAddr", [](auto& x, K) { return v(x.minAddr()); }),
    typed<Chassis>("Chassis.maxAddr", [](auto& x, K) { return v(x.maxAddr()); }),
    typed<Chassis>("Chassis.systemMacAddr", [](auto& x, K) { return v(x.systemMacAddr()); }),
    typed<Chassis>("Chassis.cardSlot", [](auto& x, K key) { return ref(x.cardSlot(k<SlotId>(key))); }),
    typed<Chassis>("Chassis.powerSupplySlot",
                   [](auto& x, K key) { return ref(x.powerSupplySlot(k<SlotId>(key))); }),
    typed<Chassis>("Chassis.fanTraySlot", [](auto& x, K key) { return ref(x.fanTraySlot(k<SlotId>(key))); }),
    typed<Chassis>("Chassis.cardplane", [](auto& x, K) { return ref(x.cardplane()); }),
    typed<Chassis>("Chassis.errDisableOnXcvrOverheat",
                   [](auto& x, K) { return v(x.errDisableOnXcvrOverheat()); }),
    typed<Chassis>("Chassis.multiplePortNumberingsSupported",
                   [](auto& x, K) { return v(x.multiplePortNumberingsSupported()); }),
    typed<Chassis>("Chassis.supportedPortNumbering",
                   [](auto& x, K key) { return ref(x.supportedPortNumbering(k<Zef::Name>(key))); }),
    typed<Chassis>("Chassis.hwEpoch", [](auto& x, K) { return v(x.hwEpoch()); }),
    typed<DaughterCard>("DaughterCard.seeprom", [](auto& x, K) { return ref(x.seeprom()); }),
    typed<DaughterCard>("DaughterCard.smbus", [](auto& x, K key) { return ref(x.smbus(k<Zef::Name>(key))); }),
    typed<DaughterCard>("DaughterCard.fdlHash", [](auto& x, K) { return v(x.fdlHash()); }),
    typed<Card>("Card.slot", [](auto& x, K) { return v(x.slot()); }),
    typed<Card>("Card.slotDesc", [](auto& x, K) { return ref(x.slotDesc()); }),
    typed<Card>("Card.suboptimalSlots",
                [](auto& x, K key) { return v(x.suboptimalSlots(k<Zef::String8>(key))); }),
    typed<Card>("Card.cardType", [](auto& x, K) { return v(x.cardType()); }),
    typed<Card>("Card.connector", [](auto& x, K key) { return ref(x.connector(k<CardConnectorNum>(key))); }),
    typed<Card>("Card.fdlHash", [](auto& x, K) { return v(x.fdlHash()); }),
    typed<Card>("Card.generationIdMarker", [](auto& x, K) { return v(x.generationIdMarker()); }),
    typed<Card>("Card.daughterCard", [](auto& x, K key) { return ref(x.daughterCard(k<Zef::Name>(key))); }),
    typed<Card>("Card.hwEpoch", [](auto& x, K) { return v(x.hwEpoch()); }),
    typed<ModularSystem>("ModularSystem.chassis", [](auto& x, K) { return ref(x.chassis()); }),
    typed<ModularSystem>("ModularSystem.card", [](auto& x, K key) { return ref(x.card(k<SlotId>(key))); }),
    typed<ModularSystem>("ModularSystem.portRole",
                         [](auto& x, K key) { return v(x.portRole(k<Zef::String8>(key))); }),
    typed<ModularSystem>("ModularSystem.valid", [](auto& x, K) { return v(x.valid()); }),
    typed<ModularSystem>("ModularSystem.generationIdMarker",
                         [](auto& x, K) { return v(x.generationIdMarker()); }),
};

// A value of the type that differs from every default, or an entity of the tree.
Zef::Ptr<GenericIf> sample(Zef::ZefType const* t, Tree const& tree) {
   using Zef::descriptorOf;
   using Zef::valueOf;
   // Type nodes are compared by address, one line per value type that an attribute, key or
   // constructor argument uses. A new value type needs its own line, or it falls through to the
   // entity lookup at the end and fails there.
   if (t == descriptorOf<std::uint8_t>()) return valueOf(std::uint8_t{4}, false);
   if (t == descriptorOf<std::uint16_t>()) return valueOf(std::uint16_t{5}, false);
   if (t == descriptorOf<std::uint32_t>()) return valueOf(std::uint32_t{7}, false);
   if (t == descriptorOf<long long>()) return valueOf(-5ll, false);
   if (t == descriptorOf<bool>()) return valueOf(true, false);
   if (t == descriptorOf<Zef::String8>()) return valueOf(Zef::String8("s"), false);
   if (t == descriptorOf<Zef::Name>()) return valueOf(Zef::Name("n"), false);
   // Slot 3 is free in the tree, which fills slots 1 and 2. The same goes for connector number 5
   // and connector id (3, 4) below. The collection walk needs an unused key because it expects the
   // member count to rise by one.
   if (t == descriptorOf<SlotId>()) return valueOf(SlotId(3), false);
   if (t == descriptorOf<Fru::GenerationId>()) return valueOf(Fru::GenerationId(9), false);
   if (t == descriptorOf<Dovik::EthAddr>()) return valueOf(Dovik::EthAddr({1, 2, 3, 4, 5, 6}), false);
   if (t == descriptorOf<Hardware::SmbusDeviceId>()) return valueOf(Hardware::SmbusDeviceId(0x50), false);
   if (t == descriptorOf<CardConnectorNum>()) return valueOf(CardConnectorNum(5), false);
   if (t == descriptorOf<PlaneConnectorId>()) return valueOf(PlaneConnectorId(3, 4), false);
   if (t == descriptorOf<Zef::TextPair>()) return valueOf(Zef::TextPair("a", "b"), false);
   // The reference names the tree's card, so the value depends on the tree passed in and must be
   // compared within the lifetime of that tree.
   if (t == descriptorOf<Zef::EntityRef>()) return valueOf(Zef::EntityRef(tree.card, true, false), false);
   // What remains is taken as an entity type and served by the first entity of the tree that is
   // one. Asking for the base PlaneConnector, for example, gives the paired connector, as it comes
   // before the endpoint in the tree's order.
   Zef::Entity* e = tree.of(t);
   EXPECT_NE(e, nullptr) << t->name();
   return wrap(e);
}

// Builds the constructor arguments for a new child or member, one sample for each declared
// argument and in declared order. An attribute without element arguments gives an empty list, not
// a null one.
Zef::Ptr<GenericIf> arguments(Zef::ZefAttr const& a, Tree const& tree) {
   auto l = GenericIf::List_::listIs();
   for (auto const& arg : a.elementArgs()) l->argumentEnq(sample(Zef::ZefType::typeNode(arg.type), tree));
   return l;
}

// The attributes that Zef::Dir declares.
constexpr std::size_t directoryAttributes = 10;

// Tells whether the walk of this type should cover the attribute or leave it to a base type.
// PlaneConnector.id is own for PlaneConnector but not for PairedPlaneConnector, so it is walked
// once.
bool isOwn(Zef::ZefAttr const& a, Zef::ZefType const* type) {
   // These two are framework attributes with no oracle entry. Without this line they would fail
   // the oracle lookup in the walk.
   if (a.name() == "fwkKey" || a.name() == "zefHasAttrLogInterface") return false;
   Zef::ZefType const* base = type->base();
   // The test is by name alone, so an attribute that a derived type declares again under its
   // base's name counts as inherited. A type without a base owns all its remaining attributes.
   return !base || !base->attribute(a.name());
}

// Every operation the attribute supports, each compared with the typed read.
// `declaring` is the type that declares the attribute, `type` the one walked.
void walkEntityAttribute(Zef::ZefType const* type, Zef::ZefAttr const& a, Tree const& tree,
                         Zef::ZefType const* declaring = nullptr) {
   // Without `declaring` the walked type gives the prefix, as in "Chassis.sid". The directory test
   // passes Dir, so that four different domains share the same ten "Dir." entries.
   std::string const qualified =
       (declaring ? declaring : type)->name().stdString() + "." + a.name().stdString();
   SCOPED_TRACE(qualified);
   auto found = oracle.find(qualified);
   // An attribute that the model gained without an oracle entry stops here, with its qualified
   // name in the trace. The assertion leaves only this function, so the caller goes on with the
   // next attribute.
   ASSERT_NE(found, oracle.end());
   SCOPED_TRACE(type->name().stdString());
   Read const& typedRead = found->second;
   Zef::Entity* e = tree.of(type);
   ASSERT_NE(e, nullptr);
   // The wrapper is asked for with false as its second argument because the steps below write
   // through it as well as read.
   auto w = type->genericIf_(e, false);
   Zef::AttributeId const id = a.id();
   // The name and the id must map to each other both ways: name to id through the generic wrapper,
   // id to name through the entity itself.
   EXPECT_EQ(w->attributeId(Zef::String8(a.name())), id);
   EXPECT_EQ(e->attributeString(id), a.name());

   // The instantiation code is tested before keyType, and the order matters: instantiating and
   // reference collections have keys too, and would otherwise be treated as plain keyed values.
   if (a.instantiationCode() == Zef::singleChild) {
      // For a single child the set operation takes constructor arguments instead of a finished
      // value, and returns the child. Get and delete must both answer with that same child, and
      // afterwards the typed model must see none. A child that the tree had here is gone from its
      // parent too, but the tree's own pointer still holds it for later walks.
      auto child = w->attributeOp({id, Op::opSet}, nullptr, arguments(a, tree));
      EXPECT_NE(str(child), "None");
      EXPECT_EQ(str(child), typedRead(*e, nullptr));
      EXPECT_EQ(str(w->attributeOp({id, Op::opGet}, nullptr, nullptr)), str(child));
      EXPECT_EQ(str(w->attributeOp({id, Op::opDel}, nullptr, nullptr)), str(child));
      EXPECT_EQ(typedRead(*e, nullptr), "None");
   } else if (a.instantiationCode() == Zef::instantiatingCollection) {
      auto args = arguments(a, tree);
      // The first constructor argument of a member doubles as its key in the collection. front()
      // needs at least one argument, so a collection whose members take none can't go through this
      // branch.
      auto key = static_cast<GenericIf::List_&>(*args).arguments().front();
      std::uint32_t const before =
          Zef::valueFrom<std::uint32_t>(*w->attributeOp({id, Op::opMemberCount}, nullptr, nullptr));
      // For Chassis.cardSlot, the tree starts with slot 1 and this adds slot 3, so the count goes
      // from 1 to 2.
      auto member = w->attributeOp({id, Op::opSet}, nullptr, args);
      EXPECT_NE(str(member), "None");
      EXPECT_EQ(str(member), typedRead(*e, key.ptr()));
      EXPECT_EQ(str(w->attributeOp({id, Op::opGet}, key, nullptr)), str(member));
      EXPECT_EQ(str(w->attributeOp({id, Op::opContains}, key, nullptr)), "true");
      EXPECT_EQ(Zef::valueFrom<std::uint32_t>(*w->attributeOp({id, Op::opMemberCount}, nullptr, nullptr)),
                before + 1);
      // An iterator started at a key must stand on that key's member. The assertion comes first
      // because obj() is read from the iterator on the next line.
      auto it = w->attributeIteratorKeyConst(id, key);
      ASSERT_TRUE(it.nonNull());
      EXPECT_EQ(str(it.obj()), str(member));
      EXPECT_EQ(str(w->attributeOp({id, Op::opDel}, key, nullptr)), str(member));
      EXPECT_EQ(typedRead(*e, key.ptr()), "None");
   } else if (a.instantiationCode() == Zef::referenceCollection) {
      // A reference collection creates nothing, so the walk looks up a connector that the tree
      // already owns instead of setting one.
      auto key = Zef::valueOf(tree.paired->id(), false);
      std::uint32_t const access = e->accessCount();
      auto viewed = w->attributeOp({id, Op::opGet}, key, nullptr);
      // This check has to come before the typed read, whose lookups on the non-const cardplane
      // count accesses themselves.
      EXPECT_EQ(e->accessCount(), access);  // a view counts nothing
      EXPECT_EQ(str(viewed), typedRead(*e, key.ptr()));
      EXPECT_EQ(str(viewed), str(wrap(tree.paired.ptr())));
   } else if (a.keyType()) {
      auto key = sample(a.keyType(), tree);
      auto value = sample(a.valueType(), tree);
      // First shows that the key doesn't hold the sample yet. Otherwise the read after the set
      // would pass even if the set did nothing.
      EXPECT_NE(str(w->attributeOp({id, Op::opGet}, key, nullptr)), str(value));
      // A set on a keyed value returns null, unlike the child and member sets above, which return
      // what they made. Delete returns the value it removed, and the key is gone afterwards.
      EXPECT_EQ(w->attributeOp({id, Op::opSet}, key, value), nullptr);
      EXPECT_EQ(str(w->attributeOp({id, Op::opGet}, key, nullptr)), str(value));
      EXPECT_EQ(typedRead(*e, key.ptr()), str(value));
      EXPECT_EQ(str(w->attributeOp({id, Op::opContains}, key, nullptr)), "true");
      EXPECT_EQ(str(w->attributeOp({id, Op::opDel}, key, nullptr)), str(value));
      EXPECT_EQ(str(w->attributeOp({id, Op::opContains}, key, nullptr)), "false");
   } else {
      std::uint32_t const access = e->accessCount();
      // The text is kept in a string so that the access count can be checked between the generic
      // read and the typed read. The generic read alone must raise it by exactly one.
      std::string const read = str(w->attributeOp({id, Op::opGet}, nullptr, nullptr));
      EXPECT_EQ(e->accessCount(), access + 1);
      EXPECT_EQ(read, typedRead(*e, nullptr));
      auto value = sample(a.valueType(), tree);
      // This bit marks attributes that are fixed when the entity is constructed. With a flags word
      // of 0x9, 0x9 & 0x8 is 0x8 and the set must throw; with 0x1 the result is 0 and the set must
      // succeed.
      bool const constructorArgument = (a.flags().word0 & 0x8) != 0;
      if (constructorArgument) {
         EXPECT_THROW(w->attributeOp({id, Op::opSet}, nullptr, value), Zef::GenericIfOpNotSupportedException);
      } else {
         // Taken just before the set, so the difference belongs to that one operation. The typed
         // read in between must leave the change count alone.
         std::uint32_t const changes = e->changeCount();
         EXPECT_EQ(w->attributeOp({id, Op::opSet}, nullptr, value), nullptr);
         EXPECT_EQ(typedRead(*e, nullptr), str(value));
         EXPECT_EQ(e->changeCount(), changes + 1);
      }
   }
}

// Covers the entity types' own attributes. Value types are counted as types but skipped here, as
// they have no entity in the tree and have their own test below.
TEST(GenericSchemaWalk, ReachesEveryOwnAttributeOfEveryTypeAsTheTypedModelDoes) {
   Tree tree;
   std::size_t walked = 0;
   std::size_t types = 0;
   for (Zef::ZefType const* type : modelTypes()) {
      ++types;
      if (type->isValue()) continue;
      for (auto const& a : type->attributes()) {
         if (!isOwn(*a, type)) continue;
         walkEntityAttribute(type, *a, tree);
         ++walked;
      }
   }
   EXPECT_EQ(types, 18u);
   // Closes the gap that the lookup inside the walk leaves open: an oracle entry that no attribute
   // reaches. The walk should cover 48 own attributes, and with the ten of Dir that makes the 58
   // entries of the map. One stale entry makes the sum fall short.
   EXPECT_EQ(walked + directoryAttributes, oracle.size());
}

// Each power domain serves its directory's ten attributes through the
// directory's own generic interface, names them and relays their changes.
TEST(GenericSchemaWalk, ReachesTheTenDirectoryAttributesOfEveryDomain) {
   Tree tree;
   Zef::ZefType const* dir = Zef::Dir::_fwkType();
   std::size_t domains = 0;
   for (Zef::ZefType const* type : modelTypes()) {
      if (type->isValue() || !type->isA(dir)) continue;
      // This type is a directory too, but isn't one of the four domains counted at the end, so it
      // must be left out before the counter goes up.
      if (type == DaughterCardSeepromDir::_fwkType()) continue;
      ++domains;
      std::size_t walked = 0;
      auto w = type->genericIf_(tree.of(type), false);
      auto log = Zef::create<Log>();
      // The listener has to be in place before the walk, since it records only what happens from
      // then on. The walk asks for a wrapper of its own, so its changes must reach a listener that
      // was registered through this one.
      w->listenerIs(log);
      for (auto const& a : type->attributes()) {
         // Keeps what Dir has and drops what Dir itself takes from Entity. The domain's own
         // attributes, such as StandbyDomain.gpio, fail the first condition and belong to the
         // other test.
         if (!dir->attribute(a->name()) || Zef::Entity::_fwkType()->attribute(a->name())) continue;
         if (a->name() == "fwkKey" || a->name() == "zefHasAttrLogInterface") continue;
         walkEntityAttribute(type, *a, tree, dir);
         ++walked;
      }
      EXPECT_EQ(walked, directoryAttributes) << type->name();
      // Every attribute that was changed was heard, by its id.
      std::set<std::string> heard;
      // Cuts "262:n" down to "262". An entry without a key has no colon, so find returns npos and
      // substr keeps the whole text. The set merges repeats, as an attribute may be heard for its
      // set and again for its delete.
      for (std::string const& h : log->heard) heard.insert(h.substr(0, h.find(':')));
      EXPECT_EQ(heard,
                (std::set<std::string>{"259", "260", "261", "262", "263", "264", "266", "270", "275", "279"}))
          << type->name();
      static_cast<Zef::Dir*>(tree.of(type))->globalDirIs(nullptr);  // it may name the domain itself
   }
   EXPECT_EQ(domains, 4u);
}

// Every id that any registered entity type names answers its name.
TEST(GenericSchemaWalk, EveryRegisteredAttributeIdHasItsName) {
   Tree tree;
   // Entities of types that the tree lacks, plus a plain directory. The vector has to stay alive
   // for the whole test because the list below takes only raw pointers from it.
   std::vector<Zef::Ptr<Zef::Entity>> more = {
       tree.standby->gpioIs(Zef::Name("g"), 1),      tree.seepromDir->seepromIs(Zef::Name("s"), 2),
       tree.cardplane->powerSmbusIs(Zef::Name("b")), tree.chassis->supportedPortNumberingIs(Zef::Name("p")),
       tree.chassis->powerSupplySlotIs(1),           tree.connector->endpointIs(1),
       Zef::create<Zef::Dir>(Zef::Name("d")),
   };
   std::vector<Zef::Entity*> entities = tree.entities();
   for (auto const& e : more) entities.push_back(e.ptr());
   auto reactor = Zef::IntrospectionReactor::global();
   ASSERT_TRUE(reactor);
   std::size_t checked = 0;
   for (auto const& t : reactor->types()) {
      if (t.type->isValue()) continue;
      // An entity of that type, else one of a type derived from it.
      Zef::Entity* e = nullptr;
      // Looks for an exact match among all entities first. There is no break, so the last match
      // wins, which is fine because any entity of the type answers the same question.
      for (Zef::Entity* x : entities) {
         if (x->fwkType() == t.type) e = x;
      }
      // The fallbacks run in order: the tree's first entity of a derived type, then the first such
      // entity from the extra ones. An abstract base type can be checked only this way.
      if (!e) e = tree.of(t.type);
      for (Zef::Entity* x : entities) {
         if (!e && x->fwkType()->isA(t.type)) e = x;
      }
      ASSERT_NE(e, nullptr) << t.qualifiedName;
      for (auto const& a : t.attributes) {
         EXPECT_EQ(e->attributeString(a.id).stdString(), a.name) << t.qualifiedName << " " << a.id;
         ++checked;
      }
   }
   // Guards against a pass that checked next to nothing, for instance if the reactor listed hardly
   // any types.
   EXPECT_GT(checked, 100u);
}

TEST(GenericSchemaWalk, ReachesTheFieldsOfBothValueTypes) {
   // The values belong to the two objects built below, CardConnectorNum(7) and PlaneConnectorId(3,
   // 4). Changing either object means changing its rows here.
   std::map<std::string, std::string> const expected = {
       {"CardConnectorNum.value", "7"},  {"CardConnectorNum.min", "1"},
       {"CardConnectorNum.max", "100"},  {"CardConnectorNum.hash", "7"},
       {"PlaneConnectorId.slotId", "3"}, {"PlaneConnectorId.connectorNum", "4"},
       {"PlaneConnectorId.hash", "304"},
   };
   std::size_t walked = 0;
   for (Zef::ZefType const* type : modelTypes()) {
      if (!type->isValue()) continue;
      auto w = type == CardConnectorNum::_fwkType() ? Zef::valueOf(CardConnectorNum(7), false)
                                                    : Zef::valueOf(PlaneConnectorId(3, 4), false);
      for (auto const& a : type->attributes()) {
         std::string const qualified = type->name().stdString() + "." + a->name().stdString();
         SCOPED_TRACE(qualified);
         // The hash of PlaneConnectorId is read with an empty argument list as its index, while
         // the other fields, CardConnectorNum's hash included, are read with a null index.
         Zef::Ptr<GenericIf> index =
             a->name() == "hash" && type == PlaneConnectorId::_fwkType() ? list() : nullptr;
         EXPECT_EQ(w->attributeId(Zef::String8(a->name())), a->id());
         // at() throws for a field that has no expected row, so a new field fails the test instead
         // of being passed over. The count at the end catches the opposite case, a row that no
         // field reached.
         EXPECT_EQ(str(w->attributeOp({a->id(), Op::opGet}, index, nullptr)), expected.at(qualified));
         // Fields of a value can't be set through the wrapper. The operation is refused even
         // though no value is passed.
         EXPECT_THROW(w->attributeOp({a->id(), Op::opSet}, index, nullptr),
                      Zef::GenericIfOpNotSupportedException);
         ++walked;
      }
   }
   EXPECT_EQ(walked, expected.size());
}

}  // namespace
