#pragma once

// The generic table of Zef::Dir, on which the tables of derived classes chain,
// and the relay of a directory's announcements, which the adapters of every
// class derived from Zef::Dir build on.

#include <Zef/dir/Dir.h>
#include <Zef/genericif/EntityIf.h>
#include <Zef/genericif/EntityType.h>
#include <Zef/genericif/Table.h>

namespace Zef {

// Zef::Dir: subdir (259), entry (263), entityPtr (266).
ZEF_EXPORT extern GenericEntityType const dirGenericType;

// Relays the directory's announcements; the whole entityPtr map is not relayed.
template <class N>
class DirRelay : public GenericAdapter<N> {
public:
   using GenericAdapter<N>::GenericAdapter;
   void onSubdir(Name k) override { this->member(Dir::Attr::subdir, k); }
   void onSubdir() override { this->whole(Dir::Attr::subdir); }
   void onEntry(Name k) override { this->member(Dir::Attr::entry, k); }
   void onEntry() override { this->whole(Dir::Attr::entry); }
   void onEntityPtr(Name k) override { this->member(Dir::Attr::entityPtr, k); }
};

}  // namespace Zef
