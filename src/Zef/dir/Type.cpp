/*
 * Creates the type descriptors of Dir, TextPair and EntityRef and registers the schema that lists
 * their constructor arguments and the directory's attributes. Each _fwkType() gets its descriptor
 * through lazyType, with a cache of its own and zefInitDir as the shared initializer. At load,
 * bindName asks for all three, gives them their qualified names and then runs zefInitDir itself.
 * The schema rows hold functions, not descriptors, so the tables can be constants.
 */
#include <Zef/dir/Dir.h>
#include <Zef/type/Schema.h>
#include <Zef/type/Type.h>

// The descriptor of Zef::Dir and its schema, registered when the framework is loaded.

namespace Zef {

namespace {

void zefInitDir();

class DirType final : public ZefType {
public:
   DirType() : ZefType(Name("Dir"), nullptr, Entity::_fwkType(), {}) {}
   // The parent passed here becomes the new directory's globalDir, held counted. The new directory
   // isn't entered among that one's subdirectories.
   Ptr<Entity> newEntity(Name const& name, Dir* parent) const override { return create<Dir>(name, parent); }
};

// The descriptor of a value that a directory keeps.
template <class T>
class DirValueType final : public ZefType {
public:
   // Only declared here: each value type needs its own specialization below to supply its name,
   // and another T would fail to link.
   DirValueType();
};
template <>
DirValueType<TextPair>::DirValueType() : ZefType(Name("TextPair"), nullptr, nullptr, {}) {}
template <>
DirValueType<EntityRef>::DirValueType() : ZefType(Name("EntityRef"), nullptr, nullptr, {}) {}

// These wrappers give the constant tables an address to hold for each type; the descriptor itself
// is fetched when the wrapper is called.
ZefType* nameType() { return Builtin<Name>::_fwkType(); }
ZefType* stringType() { return Builtin<String8>::_fwkType(); }
ZefType* entityType() { return Entity::_fwkType(); }
ZefType* dirType() { return Dir::_fwkType(); }
ZefType* boolType() { return Builtin<bool>::_fwkType(); }
ZefType* u32Type() { return Builtin<std::uint32_t>::_fwkType(); }
ZefType* textPairType() { return TextPair::_fwkType(); }
ZefType* entityRefType() { return EntityRef::_fwkType(); }

constexpr ZefAttr::AttrFlags collectionFlags{0x09a20143, 0x11000400};
constexpr ZefAttr::AttrFlags mapFlags{0x01a20143, 0x01000400};
constexpr ZefAttr::AttrFlags referenceMapFlags{0x09a20143, 0x01000400};
constexpr ZefAttr::AttrFlags scalarFlags{0x00220143, 0x01000400};
constexpr ZefAttr::AttrFlags referenceFlags{0x08220143, 0x01000400};
// The same order as the parameters of Dir's constructor; parentDir is the one called global there.
constexpr ArgRow dirArgs[] = {{"name", "Zef::Name"}, {"parentDir", "Zef::Dir"}};
// A subdirectory is made from its name alone.
constexpr ArgRow subdirArgs[] = {{"name", "Zef::Name"}};
constexpr ArgRow textPairArgs[] = {{"first", "Zef::String8"}, {"second", "Zef::String8"}};
constexpr ArgRow entityRefArgs[] = {{"entity", "Zef::Entity"}, {"sync", "Bool"}, {"defer", "Bool"}};

// Names and ids repeat those of Dir::Attr, so a change to an attribute has to be made in both
// places.
constexpr AttrRow dirAttrs[] = {
    made("subdir", 259, &dirType, &nameType, "name", collectionFlags, subdirArgs, instantiatingCollection),
    plain("mountImmediate", 260, &boolType, nullptr, scalarFlags, 2),
    plain("entryState", 261, &stringType, &nameType, mapFlags, 2),
    plain("compatibilityEntryState", 262, &textPairType, &nameType, mapFlags, 2),
    plain("entry", 263, &stringType, &nameType, mapFlags, 2),
    plain("compatibilityEntry", 264, &textPairType, &nameType, mapFlags, 2),
    plain("entityPtr", 266, &entityType, &nameType, referenceMapFlags, 2),
    plain("entityRef", 270, &entityRefType, &nameType, mapFlags, 2),
    plain("mountFlags", 275, &u32Type, nullptr, scalarFlags, 2),
    plain("globalDir", 279, &dirType, nullptr, referenceFlags, 2),
};
constexpr TypeRow dirTypes[] = {
    {&textPairType, true, sizeof(TextPair), textPairArgs, {}},
    {&entityRefType, true, sizeof(EntityRef), entityRefArgs, {}},
    {&dirType, false, sizeof(Dir), dirArgs, dirAttrs},
};
// The entity's schema comes first, so that the directory inherits it.
constexpr TypeFn requestFirst[] = {&Entity::_fwkType};

// One flag for all routes into zefInitDir, which bindName and the three lazyType calls share. It
// is set to false before any constructor runs at load, so an early call finds it valid.
bool registered = false;
void zefInitDir() { registerSchema(registered, "Zef", dirTypes, requestFirst); }

struct BindName {
   BindName() {
      ZefType::typeNodeIs(TextPair::_fwkType(), Name("Zef::TextPair"));
      ZefType::typeNodeIs(EntityRef::_fwkType(), Name("Zef::EntityRef"));
      ZefType::typeNodeIs(Dir::_fwkType(), Name("Zef::Dir"));
      zefInitDir();
   }
} const bindName;

}  // namespace

ZefType* Dir::_fwkType() {
   // The cache starts as null without any code being run, so other static initializers may call
   // this before bindName is constructed.
   static ZefType* cache = nullptr;
   return lazyType<DirType>(cache, &zefInitDir);
}
ZefType const* Dir::fwkType() const { return _fwkType(); }

ZefType* TextPair::_fwkType() {
   static ZefType* cache = nullptr;
   return lazyType<DirValueType<TextPair>>(cache, &zefInitDir);
}
ZefType* EntityRef::_fwkType() {
   static ZefType* cache = nullptr;
   return lazyType<DirValueType<EntityRef>>(cache, &zefInitDir);
}

}  // namespace Zef
