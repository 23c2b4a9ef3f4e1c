#include <Zef/dir/Dir.h>

namespace Zef {

Dir::~Dir() {
   Releasing releasing;
   subdirDelAll();
}

ValidPtr<Dir> Dir::subdirIs(Name name) { return Zef::findOrCreate(*this, Attr::subdir, name); }
Ptr<Dir> Dir::subdirDel(Name name) { return Zef::remove(*this, Attr::subdir, name); }
Ptr<Dir> Dir::subdirDel(SubdirMap::Iterator& it) { return Zef::remove(*this, Attr::subdir, it); }
void Dir::subdirDelAll() { Zef::removeAll(*this, Attr::subdir); }
void Dir::subdirNotify(Name name) { Zef::notifyMember(*this, Attr::subdir, name); }
Ptr<Dir> Dir::subdir(Name const& name) { return Zef::lookup(*this, Attr::subdir, name); }

void Dir::entryIs(Name name, String8 value) {
   Zef::set(*this, Attr::entry, std::move(name), std::move(value));
}
String8 Dir::entryDel(Name name) { return Zef::remove(*this, Attr::entry, name); }
String8 Dir::entry(Name const& name) const { return Zef::lookup(*this, Attr::entry, name); }

void Dir::entityPtrIs(Name name, Ptr<Entity> entity) {
   Zef::set(*this, Attr::entityPtr, std::move(name), std::move(entity));
}
Ptr<Entity> Dir::entityPtrDel(Name name) { return Zef::remove(*this, Attr::entityPtr, name); }
Ptr<Entity> Dir::entityPtr(Name const& name) const { return Zef::lookup(*this, Attr::entityPtr, name); }

}  // namespace Zef
