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

// Both texts whole, first then second.
template <>
struct Codec<TextPair> {
   static void write(Writer& w, TextPair const& v) {
      w.text(v.first().view());
      w.text(v.second().view());
   }
   static TextPair read(Reader& r, std::size_t longest = maxFrame) {
      String8 first(r.text(longest));
      String8 second(r.text(longest));
      return TextPair(std::move(first), std::move(second));
   }
};

// A pair travels within one frame when its message fits there alone, and
// otherwise in pieces, which carry the two texts as that message would.
template <>
struct PiecedValue<TextPair> {
   static constexpr bool pieced = true;
   static std::optional<String8> bytes(TextPair const& v, std::size_t keyBytes) {
      std::size_t const size = 4 + std::size_t{v.first().length()} + 4 + v.second().length();
      if (size <= wholeValueFor(keyBytes)) return std::nullopt;
      if (size > maxText) throw ProtocolException("a text longer than the protocol allows");
      std::vector<char> out;
      out.reserve(size);
      Writer w(out);
      Codec<TextPair>::write(w, v);
      return String8(std::string_view(out.data(), out.size()));
   }
   static TextPair from(String8 const& bytes) {
      Reader r(bytes.data(), bytes.length());
      TextPair pair = Codec<TextPair>::read(r, maxText);
      if (!r.done()) throw ProtocolException("a pair of texts followed by stray bytes");
      return pair;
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
   static Entity* target(EntityRef const& v) noexcept { return v.entity().ptr(); }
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
