#pragma once

// The generic table of Zef::Dir, on which the tables of derived classes chain,
// and the relay of a directory's announcements, which the adapters of every
// class derived from Zef::Dir build on.

#include <Zef/dir/Dir.h>
#include <Zef/genericif/EntityIf.h>
#include <Zef/genericif/EntityType.h>
#include <Zef/genericif/Table.h>

namespace Zef {

// Zef::Dir: its ten attributes, 259 to 279.
ZEF_EXPORT extern GenericEntityType const dirGenericType;

// Relays the directory's announcements: each member and each whole map as
// the attribute's id, and the three scalars. The whole entityPtr map is not
// relayed; a compatibility entry state's immediate handler reaches untyped
// listeners as the whole entryState map, as the reactor base says.
template <class N>
class DirRelay : public GenericAdapter<N> {
public:
   using GenericAdapter<N>::GenericAdapter;
   void onSubdir(Name k) override { this->member(Dir::Attr::subdir, k); }
   void onSubdir() override { this->whole(Dir::Attr::subdir); }
   void onMountImmediate() override { this->scalar(Dir::Attr::mountImmediate); }
   void onEntryState(Name k) override { this->member(Dir::Attr::entryState, k); }
   void onEntryState() override { this->whole(Dir::Attr::entryState); }
   void onCompatibilityEntryState(Name k) override { this->member(Dir::Attr::compatibilityEntryState, k); }
   void onCompatibilityEntryState() override { this->whole(Dir::Attr::compatibilityEntryState); }
   void onEntry(Name k) override { this->member(Dir::Attr::entry, k); }
   void onEntry() override { this->whole(Dir::Attr::entry); }
   void onCompatibilityEntry(Name k) override { this->member(Dir::Attr::compatibilityEntry, k); }
   void onCompatibilityEntry() override { this->whole(Dir::Attr::compatibilityEntry); }
   void onEntityPtr(Name k) override { this->member(Dir::Attr::entityPtr, k); }
   void onEntityRef(Name k) override { this->member(Dir::Attr::entityRef, k); }
   void onEntityRef() override { this->whole(Dir::Attr::entityRef); }
   void onMountFlags() override { this->scalar(Dir::Attr::mountFlags); }
   void onGlobalDir() override { this->scalar(Dir::Attr::globalDir); }
};

}  // namespace Zef
