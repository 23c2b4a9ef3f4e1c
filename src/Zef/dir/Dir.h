#pragma once

#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace Zef {

// A directory: a named entity with subdirectories and named text entries.
// Classes derived from it announce through its reactor list.
class ZEF_EXPORT Dir : public Entity {
public:
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using SubdirMap = HashMap<Dir, Name>;
   using EntryMap = HashMap<ValueRecord<Name, String8>, Name>;
   using EntityPtrMap = HashMap<ValueRecord<Name, Ptr<Entity>>, Name>;
   static ZefType* _fwkType();
   ZefType const* fwkType() const override;

   // `global` names the directory this one was made for; it may be null.
   explicit Dir(Name name, Dir* global = nullptr) noexcept : Entity(std::move(name)), global_(global) {}

   Dir* global() const noexcept { return global_; }
   // A single child directory is identified by its name alone.
   bool zefMadeFrom(Dir*) const noexcept { return true; }

   // Subdirectories, keyed by name.
   ValidPtr<Dir> subdirIs(Name name);
   Ptr<Dir> subdirDel(Name name);
   Ptr<Dir> subdirDel(SubdirMap::Iterator& it);
   void subdirDelAll();
   void subdirNotify(Name name);
   // Counts an access whether or not the name is found.
   Ptr<Dir> subdir(Name const& name);
   Ptr<Dir const> subdir(Name const& name) const { return subdir_[name]; }
   SubdirMap::Iterator subdirIter() const { return subdir_.iterator(); }
   std::uint32_t subdirs() const noexcept { return subdir_.size(); }

   // Entries: a text value under a name.
   void entryIs(Name name, String8 value);
   String8 entryDel(Name name);
   String8 entry(Name const& name) const;
   EntryMap::Iterator entryIter() const { return entry_.iterator(); }

   // Entity pointers: a counted reference to any entity under a name.
   void entityPtrIs(Name name, Ptr<Entity> entity);
   Ptr<Entity> entityPtrDel(Name name);
   Ptr<Entity> entityPtr(Name const& name) const;
   EntityPtrMap::Iterator entityPtrIter() const { return entityPtr_.iterator(); }

protected:
   ~Dir() override;

private:
   Dir* global_;
   SubdirMap subdir_;
   EntryMap entry_;
   EntityPtrMap entityPtr_;
};

class ZEF_EXPORT Dir::NotifieeConst : public NotifieeFor<Dir, Entity::NotifieeConst> {
public:
   virtual void onSubdir(Name) {}
   virtual void onSubdirzefImmediate() {}
   virtual void onSubdir() {}
   virtual void onMountImmediate() {}
   virtual void onEntryState(Name) {}
   virtual void onEntryStatezefImmediate() {}
   virtual void onEntryState() {}
   virtual void onCompatibilityEntryState(Name name) { onEntryState(std::move(name)); }
   virtual void onCompatibilityEntryStatezefImmediate() { onEntryState(); }
   virtual void onCompatibilityEntryState() { onEntryState(); }
   virtual void onEntry(Name) {}
   virtual void onEntryzefImmediate() {}
   virtual void onEntry() {}
   virtual void onCompatibilityEntry(Name) {}
   virtual void onCompatibilityEntryzefImmediate() {}
   virtual void onCompatibilityEntry() {}
   virtual void onEntityPtr(Name) {}
   virtual void onEntityRef(Name) {}
   virtual void onEntityRefzefImmediate() {}
   virtual void onEntityRef() {}
   virtual void onMountFlags() {}
   virtual void onGlobalDir() {}
   virtual void onEntityPtrzefImmediate() {}
   virtual void onEntityPtr() {}
};

class ZEF_EXPORT Dir::Notifiee : public NotifieeMutable<Dir, Dir::NotifieeConst> {};

struct Dir::Attr {
   static constexpr Children<&Dir::subdir_,
                             static_cast<void (Dir::NotifieeConst::*)(Name)>(&Dir::NotifieeConst::onSubdir)>
       subdir{{259, "subdir"}};
   static constexpr ValueMap<&Dir::entry_,
                             static_cast<void (Dir::NotifieeConst::*)(Name)>(&Dir::NotifieeConst::onEntry)>
       entry{{263, "entry"}};
   static constexpr ValueMap<&Dir::entityPtr_, static_cast<void (Dir::NotifieeConst::*)(Name)>(
                                                   &Dir::NotifieeConst::onEntityPtr)>
       entityPtr{{266, "entityPtr"}};
};

}  // namespace Zef
