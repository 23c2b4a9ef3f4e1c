#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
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
// applied the reference, this end sends it again (see Races).
//
// A writable copy forgets a member once its owner is heard to have begun
// the message that wrote it; an owner, which hears nothing, forgets it at the
// target's death notice. Each member is kept once, for the last target it
// named, and goes with its entity's binding: the record is bounded by the
// members of this end's bound entities that name the peer's.
class ZEF_EXPORT Namers {
public:
   // Message `message` of this end's wrote `member`, naming `target`.
   void named(EntityId target, MemberRef const& member, std::uint64_t message);
   // The owner had begun this many of this end's messages.
   void heard(std::uint64_t messages);
   // The members recorded as naming `target`, taken out of the record.
   std::vector<MemberRef> take(EntityId target);
   // The entity of that id is no longer bound: its members go.
   void forgetEntity(EntityId entity) noexcept;
   bool empty() const noexcept { return byMember_.empty(); }
   std::size_t entries() const noexcept { return byMember_.size() + order_.size() - next_; }
   void clear() noexcept {
      byMember_.clear();
      byTarget_.clear();
      order_.clear();
      next_ = 0;
   }

private:
   struct Named {
      EntityId target;
      std::uint64_t message;
   };
   struct Order {
      bool operator()(MemberRef const& a, MemberRef const& b) const noexcept {
         if (a.entity != b.entity) return a.entity < b.entity;
         if (a.row != b.row) return a.row < b.row;
         return a.key < b.key;
      }
   };
   bool listed(EntityId target, MemberRef const& member) const;
   void unlist(EntityId target, MemberRef const& member) noexcept;
   // Ordered by entity, so that an entity's members go together.
   std::map<MemberRef, Named, Order> byMember_;
   std::unordered_map<EntityId, std::vector<MemberRef>> byTarget_;
   // The members in the order they were written, for heard().
   std::vector<std::pair<std::uint64_t, MemberRef>> order_;
   std::size_t next_ = 0;
};

struct MemberRefHash {
   std::size_t operator()(MemberRef const& m) const noexcept;
};

}  // namespace Zef::NboAttrLog
