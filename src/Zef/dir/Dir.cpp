/*
 * Reads and changes a directory by handing it, with one Dir::Attr descriptor, to the shared
 * attribute operations, which find the field and the handler through that descriptor. A setter
 * compares first: an equal value leaves the field, the change count and the reactors untouched,
 * and a new one is stored and counted before it is announced. Deleting an absent name gives a null
 * or empty value and announces nothing. Subdirectories are entities of their own, which get this
 * directory as parent on entry and lose it on removal.
 */
#include <Zef/dir/Dir.h>

namespace Zef {

Dir::~Dir() {
   Releasing releasing;
   // Detaches the children while the maps still exist, so a child that someone else holds is left
   // with a null parent.
   subdirDelAll();
}

// An existing child is answered as it is; that counts a change but announces nothing. A new one is
// made from its name alone, so its globalDir is null.
ValidPtr<Dir> Dir::subdirIs(Name name) { return Zef::findOrCreate(*this, Attr::subdir, name); }
Ptr<Dir> Dir::subdirDel(Name name) { return Zef::remove(*this, Attr::subdir, name); }
Ptr<Dir> Dir::subdirDel(SubdirMap::Iterator& it) { return Zef::remove(*this, Attr::subdir, it); }
void Dir::subdirDelAll() { Zef::removeAll(*this, Attr::subdir); }
void Dir::subdirNotify(Name name) { Zef::notifyMember(*this, Attr::subdir, name); }
Ptr<Dir> Dir::subdir(Name const& name) { return Zef::lookup(*this, Attr::subdir, name); }

void Dir::globalDirIs(Ptr<Dir> const& dir) { Zef::set(*this, Attr::globalDir, dir); }
void Dir::mountImmediateIs(bool v) { Zef::set(*this, Attr::mountImmediate, v); }
void Dir::mountFlagsIs(MountFlags v) { Zef::set(*this, Attr::mountFlags, v); }

void Dir::entryStateIs(Name name, String8 value) {
   Zef::set(*this, Attr::entryState, std::move(name), std::move(value));
}
String8 Dir::entryStateDel(Name name) { return Zef::remove(*this, Attr::entryState, name); }
String8 Dir::entryState(Name const& name) const { return Zef::lookup(*this, Attr::entryState, name); }

// The two texts are one value: replacing ("A", "B") by ("A", "C") stores a whole new pair and
// announces once.
void Dir::compatibilityEntryStateIs(Name name, String8 first, String8 second) {
   Zef::set(*this, Attr::compatibilityEntryState, std::move(name),
            TextPair(std::move(first), std::move(second)));
}
TextPair Dir::compatibilityEntryStateDel(Name name) {
   return Zef::remove(*this, Attr::compatibilityEntryState, name);
}
TextPair Dir::compatibilityEntryState(Name const& name) const {
   return Zef::lookup(*this, Attr::compatibilityEntryState, name);
}

void Dir::compatibilityEntryIs(Name name, String8 first, String8 second) {
   Zef::set(*this, Attr::compatibilityEntry, std::move(name), TextPair(std::move(first), std::move(second)));
}
TextPair Dir::compatibilityEntryDel(Name name) { return Zef::remove(*this, Attr::compatibilityEntry, name); }
TextPair Dir::compatibilityEntry(Name const& name) const {
   return Zef::lookup(*this, Attr::compatibilityEntry, name);
}

void Dir::entryIs(Name name, String8 value) {
   Zef::set(*this, Attr::entry, std::move(name), std::move(value));
}
String8 Dir::entryDel(Name name) { return Zef::remove(*this, Attr::entry, name); }
String8 Dir::entry(Name const& name) const { return Zef::lookup(*this, Attr::entry, name); }

// A null entity is stored under the name like any other, so entityPtr() answers null both for it
// and for an absent name.
void Dir::entityPtrIs(Name name, Ptr<Entity> entity) {
   Zef::set(*this, Attr::entityPtr, std::move(name), std::move(entity));
}
Ptr<Entity> Dir::entityPtrDel(Name name) { return Zef::remove(*this, Attr::entityPtr, name); }
Ptr<Entity> Dir::entityPtr(Name const& name) const { return Zef::lookup(*this, Attr::entityPtr, name); }

void Dir::entityRefIs(Name name, EntityRef ref) {
   Zef::set(*this, Attr::entityRef, std::move(name), std::move(ref));
}
EntityRef Dir::entityRefDel(Name name) { return Zef::remove(*this, Attr::entityRef, name); }
EntityRef Dir::entityRef(Name const& name) const { return Zef::lookup(*this, Attr::entityRef, name); }

}  // namespace Zef
