// Loads the model library into a process that links only the framework and
// reads the registered schema back. Run with --disabled to load it while the
// introspection reactor is switched off.

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <Zef/core/Exception.h>
#include <Zef/type/Introspection.h>
#include <Zef/type/Type.h>

namespace {

// Set by main before the library is loaded and only read afterwards. The tests use it to choose
// which state of the descriptors to expect, so one process covers one of the two modes.
bool disabledAtLoad = false;
// Filled by main and not closed there, so the library stays loaded while the tests follow
// descriptor pointers found by name.
void* library = nullptr;

struct Expected {
   char const* name;
   // The base's name without its namespace. Null stands for a value type, and a later test derives
   // both isValue and isEntity from it.
   char const* base;
   // The complete constructor argument list, in order, as pairs of argument name and type name;
   // count and position are both compared.
   std::vector<std::pair<char const*, char const*>> args;
   // A few own attributes: name, id, flag word 0, flag word 1.
   std::vector<std::tuple<char const*, int, std::uint32_t, std::uint32_t>> attrs;
};

// The attribute lists are samples: an attribute left out here goes unnoticed, and an empty list
// checks none. The rows run in model order, so the first row is the last name in the library's
// type section.
std::vector<Expected> const expected = {
    {"Inventory::CardConnectorNum", nullptr, {{"value", "U32"}}, {{"value", 2, 0x00220109, 0x40000400}}},
    {"Inventory::CardToPlaneConnector",
     "Entity",
     {{"num", "Inventory::CardConnectorNum"}},
     {{"num", 258, 0x00220109, 0x40000400},
      {"endpoint", 260, 0x09a20143, 0x11000400},
      {"fwkKey", 0, 0x00200001, 0x400}}},
    {"Inventory::PlaneConnectorId",
     nullptr,
     {{"slotId", "Inventory::SlotId"}, {"connectorNum", "Inventory::CardConnectorNum"}},
     {{"hash", 4, 0x00020001, 0x400}}},
    {"Inventory::PlaneConnector",
     "Entity",
     {{"id", "Inventory::PlaneConnectorId"}},
     {{"id", 258, 0x00220109, 0x40000400}}},
    {"Inventory::EndpointPlaneConnector",
     "PlaneConnector",
     {{"id", "Inventory::PlaneConnectorId"}},
     {{"id", 258, 0x00220109, 0x40000400}, {"endpoint", 386, 0x09a20143, 0x11000400}}},
    {"Inventory::PairedPlaneConnector",
     "PlaneConnector",
     {{"id", "Inventory::PlaneConnectorId"}},
     {{"peer", 386, 0x08220143, 0x01000400}, {"pinCount", 387, 0x00220143, 0x01000400}}},
    {"Inventory::Cardplane", "Entity", {{"name", "Zef::Name"}}, {{"planeConnector", 261, 0x09a20001, 0x400}}},
    {"Inventory::StandbyDomain",
     "Dir",
     {{"name", "Zef::Name"}, {"parentDir", "Zef::Dir"}},
     {{"gpio", 386, 0x08220143, 0x11000400}}},
    {"Inventory::DaughterCardSeepromDir",
     "Entity",
     {{"name", "Zef::Name"}},
     {{"seeprom", 258, 0x09a20143, 0x11000400}}},
    {"Inventory::DaughterDomain",
     "Dir",
     {{"name", "Zef::Name"}, {"parentDir", "Zef::Dir"}},
     {{"daughterCardSeepromDir", 386, 0x08220143, 0x11000400}}},
    {"Inventory::PreMainPowerDomain", "Dir", {{"name", "Zef::Name"}, {"parentDir", "Zef::Dir"}}, {}},
    {"Inventory::MainPowerDomain", "Dir", {{"name", "Zef::Name"}, {"parentDir", "Zef::Dir"}}, {}},
    {"Inventory::CardSlotDesc",
     "SlotDesc",
     {{"id", "Inventory::SlotId"}},
     {{"fanTraySlot", 387, 0x09a20143, 0x01000400}, {"ptpTimeSyncDelayOffset", 388, 0x00220143, 0x01000400}}},
    {"Inventory::FanTraySlotDesc",
     "SlotDesc",
     {{"id", "Inventory::SlotId"}},
     {{"fabricSlotLabel", 386, 0x00220143, 0x01000400}}},
    {"Inventory::Chassis",
     "FruBase",
     {{"name", "Zef::Name"}},
     {{"sid", 514, 0x00220143, 0x01000400},
      {"cardplane", 522, 0x08220143, 0x11000400},
      {"hwEpoch", 526, 0x00220143, 0x01000400}}},
    {"Inventory::DaughterCard",
     "FruBase",
     {{"name", "Zef::Name"}},
     {{"seeprom", 514, 0x08220143, 0x11000400}, {"fwkKey", 0, 0x00200001, 0x400}}},
    {"Inventory::Card",
     "FruBase",
     {{"slot", "Inventory::SlotId"}},
     {{"slotDesc", 515, 0x08220143, 0x01000400}, {"daughterCard", 521, 0x09a20143, 0x11000400}}},
    {"Inventory::ModularSystem",
     "Entity",
     {{"name", "Zef::Name"}},
     {{"chassis", 258, 0x08220143, 0x11000400},
      {"valid", 261, 0x00220103, 0x400},
      {"generationIdMarker", 262, 0x00220143, 0x01000400}}},
};

// Runs in both modes, since a descriptor is bound to its name even when the reactor was off during
// loading.
TEST(Load, EveryTypeIsBoundByItsQualifiedName) {
   for (auto const& e : expected) {
      Zef::ZefType const* type = Zef::ZefType::typeNode(Zef::Name(e.name));
      ASSERT_NE(type, nullptr) << e.name;
      std::string qualified(e.name);
      // The descriptor's own name is the part after the last colon. For "Inventory::Card" rfind
      // gives 10, so the text from 11 on, "Card", is compared.
      EXPECT_EQ(type->name().stdString(), qualified.substr(qualified.rfind(':') + 1));
      if (e.base) {
         ASSERT_NE(type->base(), nullptr) << e.name;
         EXPECT_EQ(type->base()->name().stdString(), e.base) << e.name;
      } else {
         EXPECT_EQ(type->base(), nullptr) << e.name;
      }
   }
}

TEST(Load, SchemaIsRegisteredOnlyWhenTheReactorWasEnabled) {
   auto reactor = Zef::IntrospectionReactor::global();
   ASSERT_TRUE(reactor);
   for (auto const& e : expected) {
      Zef::ZefType const* type = Zef::ZefType::typeNode(Zef::Name(e.name));
      ASSERT_NE(type, nullptr);
      // main has switched the reactor on again by now, so what is absent here was decided while
      // the library loaded. The descriptor itself still exists, but without attributes.
      if (disabledAtLoad) {
         EXPECT_TRUE(type->attributes().empty()) << e.name;
         EXPECT_EQ(reactor->type(e.name), nullptr);
         continue;
      }
      ASSERT_NE(reactor->type(e.name), nullptr) << e.name;
      EXPECT_TRUE(type->hasGenericIfSupport());
      EXPECT_EQ(type->isValue(), e.base == nullptr);
      EXPECT_EQ(type->isEntity(), e.base != nullptr);
      // Stops the test on a different count, because the loop below indexes the descriptor's
      // arguments by the table's size.
      ASSERT_EQ(type->constructorArgs().size(), e.args.size()) << e.name;
      for (std::size_t i = 0; i < e.args.size(); ++i) {
         EXPECT_TRUE(type->constructorArgs()[i].name == e.args[i].first) << e.name;
         EXPECT_TRUE(type->constructorArgs()[i].type == e.args[i].second) << e.name;
      }
      for (auto const& [attrName, id, w0, w1] : e.attrs) {
         Zef::ZefAttr const* a = type->attribute(Zef::Name(attrName));
         ASSERT_NE(a, nullptr) << e.name << "." << attrName;
         EXPECT_EQ(a->id(), id) << e.name << "." << attrName;
         EXPECT_EQ(a->flags().word0, w0) << e.name << "." << attrName;
         EXPECT_EQ(a->flags().word1, w1) << e.name << "." << attrName;
      }
   }
}

// Inherited attributes are found by name on the derived type's node.
TEST(Load, InheritedAttributesAreFoundOnTheDerivedNode) {
   if (disabledAtLoad) GTEST_SKIP() << "nothing is registered";
   auto const* card = Zef::ZefType::typeNode(Zef::Name("Inventory::Card"));
   for (char const* name : {"description", "uNum", "kvn", "generationId", "zefNboAttrLogSaForMsgChannel",
                            "zefHasAttrLogInterface", "slot"}) {
      auto found = card->type_Attr()->attr(Zef::Name(name));
      ASSERT_TRUE(found) << name;
      // Even an inherited attribute names Card as its owner, not the base type that introduced it.
      EXPECT_EQ(found->owner(), card) << name;
   }
   auto const* paired = Zef::ZefType::typeNode(Zef::Name("Inventory::PairedPlaneConnector"));
   auto names = [](Zef::ZefType const* t) {
      std::vector<std::string> out;
      for (auto const& a : t->attributes()) out.push_back(a->name().stdString());
      return out;
   };
   // Inherited first, then zefHasAttrLogInterface, then the own ones.
   std::vector<std::string> const want = {
       "name",     "parent", "zefNboAttrLogSaForMsgChannel", "zefHasAttrLogInterface", "id", "peer",
       "pinCount", "fwkKey"};
   // Compares the whole list, order included. Adding, removing or moving an attribute of this type
   // or its bases fails here, unlike in the sampled table.
   EXPECT_EQ(names(paired), want);
   auto const* connector = Zef::ZefType::typeNode(Zef::Name("Inventory::CardToPlaneConnector"));
   auto const* endpoint = connector->attribute(Zef::Name("endpoint"));
   EXPECT_EQ(endpoint->instantiationCode(), 0x22u);
   EXPECT_TRUE(endpoint->keyName() == "id");
   ASSERT_EQ(endpoint->elementArgs().size(), 1u);
   EXPECT_TRUE(endpoint->elementArgs()[0].type == "U32");
   auto const* domain = Zef::ZefType::typeNode(Zef::Name("Inventory::StandbyDomain"));
   ASSERT_NE(domain->defaultCollection(), nullptr);
   EXPECT_TRUE(domain->defaultCollection()->name() == "entityPtr");
   auto const* num = Zef::ZefType::typeNode(Zef::Name("Inventory::CardConnectorNum"));
   ASSERT_NE(num->valAttr(), nullptr);
   EXPECT_TRUE(num->valAttr()->name() == "value");
}

// Needs no model header: the object is made and examined through the framework's Entity alone. It
// is not skipped when the schema is unregistered, so creation has to work in that mode too.
TEST(Load, EntitiesAreMadeFromTheirDescriptor) {
   auto const* type = Zef::ZefType::typeNode(Zef::Name("Inventory::ModularSystem"));
   ASSERT_NE(type, nullptr);
   Zef::Ptr<Zef::Entity> system = type->newEntity(Zef::Name("loaded"), nullptr);
   ASSERT_TRUE(system);
   EXPECT_TRUE(system->name() == "loaded");
   EXPECT_EQ(system->fwkType(), type);
   auto const* card = Zef::ZefType::typeNode(Zef::Name("Inventory::Card"));
   // Card is constructed from an Inventory::SlotId, not a Zef::Name, and the name "x" must be
   // refused with an exception.
   EXPECT_THROW(card->newEntity(Zef::Name("x"), nullptr), Zef::RangeException);
}

// Reads the section from the file on disk instead of the loaded image, by walking the ELF section
// headers. The result is empty if the file cannot be read, is shorter than an ELF header or has no
// such section.
std::vector<char> sectionOf(std::string const& path, char const* wanted) {
   std::ifstream in(path, std::ios::binary);
   // The extra parentheses around the first iterator keep this from being parsed as a function
   // declaration.
   std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   if (file.size() < sizeof(Elf64_Ehdr)) return {};
   auto const* eh = reinterpret_cast<Elf64_Ehdr const*>(file.data());
   auto const* sh = reinterpret_cast<Elf64_Shdr const*>(file.data() + eh->e_shoff);
   // e_shstrndx is the index of the section that holds the section names; each sh_name is an
   // offset into it.
   char const* names = file.data() + sh[eh->e_shstrndx].sh_offset;
   for (int i = 0; i < eh->e_shnum; ++i) {
      if (std::strcmp(names + sh[i].sh_name, wanted) == 0) {
         // With the section aligned to 32, an offset divisible by 32 inside it is also an address
         // divisible by 32, which the alignment check on the names relies on.
         EXPECT_EQ(sh[i].sh_addralign % 32, 0u);
         EXPECT_TRUE(sh[i].sh_flags & SHF_WRITE);
         EXPECT_TRUE(sh[i].sh_flags & SHF_ALLOC);
         return std::vector<char>(file.begin() + sh[i].sh_offset,
                                  file.begin() + sh[i].sh_offset + sh[i].sh_size);
      }
   }
   return {};
}

TEST(Load, TypeSectionHoldsTheNamesInReverseModelOrder) {
   std::vector<char> section = sectionOf(INV_LIBRARY_PATH, ".zef.type");
   // The size includes the padding between names, so adding, renaming or reordering a type can
   // change it. The check also stops an empty result before its data is read as text.
   ASSERT_EQ(section.size(), 508u);
   EXPECT_EQ(std::string(section.data()), "Inventory::ModularSystem");
   std::vector<std::pair<std::size_t, std::string>> names;
   // Each pass either steps over one zero byte of padding or takes a name with its terminator. The
   // first name has 24 characters, so the scan resumes at 25, where the next one starts.
   for (std::size_t i = 0; i < section.size();) {
      if (section[i] == 0) {
         ++i;
         continue;
      }
      std::string name(section.data() + i);
      names.emplace_back(i, name);
      i += name.size() + 1;
   }
   // One name for each row of the expected table.
   ASSERT_EQ(names.size(), 18u);
   EXPECT_EQ(names.back().second, "Inventory::CardConnectorNum");
   for (auto const& [at, name] : names) {
      // The length counts the terminator. "Inventory::PairedPlaneConnector" has 31 characters and
      // so just reaches 32: the name before it ends at 304, and it starts at 320 after 16 zero
      // bytes.
      if (name.size() + 1 >= 32) {
         EXPECT_EQ(at % 32, 0u) << name;
      }
   }
}

}  // namespace

int main(int argc, char** argv) {
   for (int i = 1; i < argc; ++i) {
      // Other arguments are passed over here and left for GoogleTest, which parses the same list
      // later.
      if (std::strcmp(argv[i], "--disabled") == 0) disabledAtLoad = true;
   }
   // Has to come before dlopen, because the library registers its types while it is being loaded.
   if (disabledAtLoad) Zef::IntrospectionReactor::global()->enabledIs(false);
   // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test. RTLD_LOCAL
   // keeps the model's symbols out of the global scope; the tests reach its types by name through
   // the framework.
   library = dlopen(INV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
   if (!library) {
      std::fprintf(stderr, "cannot load %s: %s\n", INV_LIBRARY_PATH, dlerror());
      return 1;
   }
   // Switched on again so that both modes run the tests with an enabled reactor and differ only in
   // its state during loading.
   if (disabledAtLoad) Zef::IntrospectionReactor::global()->enabledIs(true);
   ::testing::InitGoogleTest(&argc, argv);
   return RUN_ALL_TESTS();
}
