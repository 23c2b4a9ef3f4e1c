#pragma once

#include <Zef/attrlog/Row.h>
#include <Zef/attrlog/Table.h>
#include <Zef/dir/Dir.h>

namespace Zef::NboAttrLog {

// A directory held as a single child travels with the directory it was made
// for, so that the peer's child is made for the peer's copy of it; for none,
// when that directory can reach the peer only after the child itself.
//
// The directory holds what it was made for counted, where no row names it:
// the table says so (StreamTable::madeFor), so that what only the session
// and the peer's entities keep is found through it, and `clear` lets go of it.
template <>
struct EntityArgs<Dir> {
   static Entity const* target(Dir& d) { return d.globalDir().ptr(); }
   static void clear(Dir& d) { d.globalDirIs(nullptr); }
   static bool write(Sender& s, Dir& d) {
      std::optional<EntityId> target = s.argument(d.globalDir().ptr(), d);
      if (!target) return false;
      s.w.u64(*target);
      return true;
   }
   // The target stays alive for the message: the link holds what it names.
   static std::tuple<Dir*> read(Receiver& r) { return {detail::readReference<Dir>(r, true).ptr()}; }
};

}  // namespace Zef::NboAttrLog

namespace Zef {

// The stream table of Zef::Dir, the base of the directory types' tables.
ZEF_EXPORT NboAttrLog::StreamTable const& dirStreamTable();

}  // namespace Zef
