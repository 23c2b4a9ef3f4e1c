#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Zef/attrlog/Wire.h>
#include <Zef/core/Export.h>

namespace Zef::NboAttrLog {

// An attribute (empty key) or member of one of this end's entities, by the
// id the peer knows that entity under.
struct MemberRef {
   EntityId entity = 0;
   std::size_t row = 0;
   std::string key;
   bool operator==(MemberRef const&) const = default;
};

// The members of this end's that named one of the peer's entities, kept for
// as long as the peer may answer them as naming something gone: when the
// peer's death notice for that entity arrives before the peer could have
// applied the reference, the peer answers with its own value, and this end
// passes that answer over and sends its reference again (see Races).
//
// A writable copy forgets a member once its owner is heard to have begun
// the message that wrote it; an owner, which hears nothing, forgets it at the
// target's death notice. A member is kept once for each target it named, so
// the record is bounded by the members that name the peer's entities.
class ZEF_EXPORT Namers {
public:
   // Message `message` of this end's wrote `member`, naming `target`.
   void named(EntityId target, MemberRef const& member, std::uint64_t message);
   // The owner had begun this many of this end's messages.
   void heard(std::uint64_t messages);
   // The members recorded as naming `target`, taken out of the record.
   std::vector<MemberRef> take(EntityId target);
   bool empty() const noexcept { return byTarget_.empty(); }
   std::size_t entries() const noexcept;
   void clear() noexcept {
      byTarget_.clear();
      order_.clear();
      next_ = 0;
   }

private:
   struct Entry {
      MemberRef member;
      std::uint64_t message;
   };
   std::unordered_map<EntityId, std::vector<Entry>> byTarget_;
   // The targets in the order their members were written, for heard().
   std::vector<std::pair<std::uint64_t, EntityId>> order_;
   std::size_t next_ = 0;
};

struct MemberRefHash {
   std::size_t operator()(MemberRef const& m) const noexcept;
};

}  // namespace Zef::NboAttrLog
