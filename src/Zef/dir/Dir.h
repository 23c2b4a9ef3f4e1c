#pragma once

#include <cstdint>

#include <Zef/dir/Values.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace Zef {

// A directory: a named entity with subdirectories, and values kept under a
// name: entries and entry states (texts), compatibility entries and states
// (pairs of texts), entity pointers and entity references. Classes derived
// from it announce through its reactor list.
class ZEF_EXPORT Dir : public Entity {
public:
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using SubdirMap = HashMap<Dir, Name>;
   using EntryMap = HashMap<ValueRecord<Name, String8>, Name>;
   using EntityPtrMap = HashMap<ValueRecord<Name, Ptr<Entity>>, Name>;
   using TextPairMap = HashMap<ValueRecord<Name, TextPair>, Name>;
   using EntityRefMap = HashMap<ValueRecord<Name, EntityRef>, Name>;
   using MountFlags = std::uint32_t;
   static ZefType* _fwkType();
   ZefType const* fwkType() const override;

   // `global` is the directory this one was made for, held counted; it may be null.
   explicit Dir(Name name, Dir* global = nullptr) noexcept : Entity(std::move(name)), globalDir_(global) {}

   // The directory this one was made for. It is held counted: a directory
   // that names one of its own ancestors here keeps that ancestor, and so
   // itself, alive until the reference is cleared.
   Ptr<Dir> const& globalDir() const noexcept { return globalDir_; }
   void globalDirIs(Ptr<Dir> const& dir);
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

   bool mountImmediate() const noexcept { return mountImmediate_; }
   void mountImmediateIs(bool v);
   MountFlags mountFlags() const noexcept { return mountFlags_; }
   void mountFlagsIs(MountFlags v);

   // Entry states: a text value under a name.
   void entryStateIs(Name name, String8 value);
   String8 entryStateDel(Name name);
   String8 entryState(Name const& name) const;
   EntryMap::Iterator entryStateIter() const { return entryState_.iterator(); }

   // Compatibility entry states and entries: two texts under a name.
   void compatibilityEntryStateIs(Name name, String8 first, String8 second);
   TextPair compatibilityEntryStateDel(Name name);
   TextPair compatibilityEntryState(Name const& name) const;
   TextPairMap::Iterator compatibilityEntryStateIter() const { return compatibilityEntryState_.iterator(); }
   void compatibilityEntryIs(Name name, String8 first, String8 second);
   TextPair compatibilityEntryDel(Name name);
   TextPair compatibilityEntry(Name const& name) const;
   TextPairMap::Iterator compatibilityEntryIter() const { return compatibilityEntry_.iterator(); }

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

   // Entity references: a counted reference with its two flags under a name.
   // A reference to no entity is kept as such.
   void entityRefIs(Name name, EntityRef ref);
   EntityRef entityRefDel(Name name);
   // The reference of that name; the empty reference when there is none.
   EntityRef entityRef(Name const& name) const;
   EntityRefMap::Iterator entityRefIter() const { return entityRef_.iterator(); }

protected:
   ~Dir() override;

private:
   SubdirMap subdir_;
   bool mountImmediate_ = false;
   EntryMap entryState_;
   TextPairMap compatibilityEntryState_;
   EntryMap entry_;
   TextPairMap compatibilityEntry_;
   EntityPtrMap entityPtr_;
   EntityRefMap entityRef_;
   MountFlags mountFlags_ = 0;
   Ptr<Dir> globalDir_;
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
   using R = Dir::NotifieeConst;
   using Keyed = void (R::*)(Name);
   static constexpr Children<&Dir::subdir_, static_cast<Keyed>(&R::onSubdir)> subdir{{259, "subdir"}};
   static constexpr Scalar<&Dir::mountImmediate_, &R::onMountImmediate> mountImmediate{
       {260, "mountImmediate"}};
   static constexpr ValueMap<&Dir::entryState_, static_cast<Keyed>(&R::onEntryState)> entryState{
       {261, "entryState"}};
   static constexpr ValueMap<&Dir::compatibilityEntryState_,
                             static_cast<Keyed>(&R::onCompatibilityEntryState)>
       compatibilityEntryState{{262, "compatibilityEntryState"}};
   static constexpr ValueMap<&Dir::entry_, static_cast<Keyed>(&R::onEntry)> entry{{263, "entry"}};
   static constexpr ValueMap<&Dir::compatibilityEntry_, static_cast<Keyed>(&R::onCompatibilityEntry)>
       compatibilityEntry{{264, "compatibilityEntry"}};
   static constexpr ValueMap<&Dir::entityPtr_, static_cast<Keyed>(&R::onEntityPtr)> entityPtr{
       {266, "entityPtr"}};
   static constexpr ValueMap<&Dir::entityRef_, static_cast<Keyed>(&R::onEntityRef)> entityRef{
       {270, "entityRef"}};
   static constexpr Scalar<&Dir::mountFlags_, &R::onMountFlags> mountFlags{{275, "mountFlags"}};
   static constexpr Scalar<&Dir::globalDir_, &R::onGlobalDir> globalDir{{279, "globalDir"}};
};

}  // namespace Zef
