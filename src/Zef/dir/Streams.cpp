#include <Zef/attrlog/Row.h>
#include <Zef/attrlog/Table.h>
#include <Zef/dir/Dir.h>
#include <Zef/dir/Streams.h>

// How a directory travels: its subdirectories, mountImmediate, entry states,
// compatibility entry states, entries, entity pointers and entity references.
// compatibilityEntry, mountFlags and globalDir stay with their directory: they
// have no row, so a change of them sends nothing, and a message for them from
// a peer is skipped whole, by its length.

namespace Zef::NboAttrLog {

// Both texts whole, first then second; a pair travels within one frame.
template <>
struct Codec<TextPair> {
   static void write(Writer& w, TextPair const& v) {
      w.text(v.first().view());
      w.text(v.second().view());
   }
   static TextPair read(Reader& r) {
      String8 first(r.text(maxFrame));
      String8 second(r.text(maxFrame));
      return TextPair(std::move(first), std::move(second));
   }
};

// An entity reference: its two flags, then the target as the id the peer
// knows it by. Each field is read once; the reference is taken as read.
template <>
struct MemberValue<EntityRef> {
   static constexpr bool holdsReferences = true;
   static bool write(Sender& s, EntityRef const& v) {
      std::optional<EntityId> target = s.reference(v.entity().ptr());
      if (!target) return false;
      s.w.boolean(v.sync());
      s.w.boolean(v.defer());
      s.w.u64(*target);
      return true;
   }
   static EntityRef read(Receiver& r) {
      bool const sync = r.r.boolean();
      bool const defer = r.r.boolean();
      Ptr<Entity> target = MemberValue<Ptr<Entity>>::read(r);
      return EntityRef(std::move(target), sync, defer);
   }
};

}  // namespace Zef::NboAttrLog

namespace Zef {

NboAttrLog::StreamTable const& dirStreamTable() {
   using A = Dir::Attr;
   static NboAttrLog::StreamTable const table = NboAttrLog::StreamTable::of<Dir>(
       nullptr, {NboAttrLog::children(A::subdir), NboAttrLog::scalar(A::mountImmediate),
                 NboAttrLog::valueMap(A::entryState), NboAttrLog::valueMap(A::compatibilityEntryState),
                 NboAttrLog::valueMap(A::entry), NboAttrLog::valueMap(A::entityPtr),
                 NboAttrLog::valueMap(A::entityRef)});
   return table;
}

namespace {
[[maybe_unused]] NboAttrLog::StreamTable const& registered = dirStreamTable();
}

}  // namespace Zef
