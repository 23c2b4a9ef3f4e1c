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
   Ptr<Entity> newEntity(Name const& name, Dir* parent) const override { return create<Dir>(name, parent); }
};

ZefType* nameType() { return Builtin<Name>::_fwkType(); }
ZefType* stringType() { return Builtin<String8>::_fwkType(); }
ZefType* entityType() { return Entity::_fwkType(); }
ZefType* dirType() { return Dir::_fwkType(); }

constexpr ZefAttr::AttrFlags collectionFlags{0x09a20143, 0x11000400};
constexpr ZefAttr::AttrFlags mapFlags{0x01a20143, 0x01000400};
constexpr ZefAttr::AttrFlags referenceMapFlags{0x09a20143, 0x01000400};
constexpr ArgRow dirArgs[] = {{"name", "Zef::Name"}, {"parentDir", "Zef::Dir"}};

constexpr AttrRow dirAttrs[] = {
    made("subdir", 259, &dirType, &nameType, "name", collectionFlags, dirArgs, instantiatingCollection),
    plain("entry", 263, &stringType, &nameType, mapFlags, 2),
    plain("entityPtr", 266, &entityType, &nameType, referenceMapFlags, 2),
};
constexpr TypeRow dirTypes[] = {
    {&dirType, false, sizeof(Dir), dirArgs, dirAttrs},
};
// The entity's schema comes first, so that the directory inherits it.
constexpr TypeFn requestFirst[] = {&Entity::_fwkType};

bool registered = false;
void zefInitDir() { registerSchema(registered, "Zef", dirTypes, requestFirst); }

struct BindName {
   BindName() {
      ZefType::typeNodeIs(Dir::_fwkType(), Name("Zef::Dir"));
      zefInitDir();
   }
} const bindName;

}  // namespace

ZefType* Dir::_fwkType() {
   static ZefType* cache = nullptr;
   return lazyType<DirType>(cache, &zefInitDir);
}
ZefType const* Dir::fwkType() const { return _fwkType(); }

}  // namespace Zef
