#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Zef/attrlog/Wire.h>
#include <Zef/core/Export.h>

namespace Zef::NboAttrLog {

// What a copy has written that its owner has not yet been heard to apply:
// by entity, row and member key as it travels (empty for the whole row: a
// key as it travels is never empty), the number of the last
// message that wrote it. The owner numbers the copy's messages as it applies
// them and says, ahead of what it writes next, how many it had begun; a value
// from the owner that was written before the owner began this end's later
// write of the same attribute or member is stale, since the owner applies
// that write after it. What was heard is forgotten, so the record stays
// bounded by the messages in flight, which a copy keeps within unheardWindow.
class ZEF_EXPORT Unheard {
public:
   // The copy wrote message number `message` for this attribute or member.
   void wrote(EntityId entity, std::size_t row, std::string_view key, std::uint64_t message);
   // The owner had begun applying this many of the copy's messages.
   void heard(std::uint64_t messages);
   // The entity of id `from` goes on under id `to`: its marks hold for that
   // id too. Those of `from` stay until heard, and name no bound entity.
   void renamed(EntityId from, EntityId to);
   std::uint64_t heardSoFar() const noexcept { return heard_; }

   // Whether a write of the whole row, or of the member of `key`, is unheard.
   bool whole(EntityId entity, std::size_t row) const {
      return !marks_.empty() && marks_.count(Mark{entity, row, {}}) != 0;
   }
   bool member(EntityId entity, std::size_t row, std::string_view key) const {
      return !marks_.empty() && (marks_.count(Mark{entity, row, {}}) != 0 ||
                                 marks_.count(Mark{entity, row, std::string(key)}) != 0);
   }
   // Whether a write of the member of `key` itself is unheard, leaving out
   // the whole row's.
   bool ownMark(EntityId entity, std::size_t row, std::string_view key) const {
      return !marks_.empty() && marks_.count(Mark{entity, row, std::string(key)}) != 0;
   }
   bool empty() const noexcept { return marks_.empty(); }
   // The keys of the members of this row with an unheard write.
   std::vector<std::string> members(EntityId entity, std::size_t row) const;
   // Entries kept: marks and the order they were written in.
   std::size_t entries() const noexcept { return marks_.size() + order_.size() - next_; }
   void clear() noexcept {
      marks_.clear();
      order_ = {};
      next_ = 0;
   }

private:
   struct Mark {
      EntityId entity;
      std::size_t row;
      std::string key;
      bool operator==(Mark const&) const = default;
   };
   struct Hash {
      std::size_t operator()(Mark const& m) const noexcept;
   };
   void wroteAt(Mark mark, std::uint64_t message);
   // The last message that wrote each mark, and the marks in message order.
   std::unordered_map<Mark, std::uint64_t, Hash> marks_;
   // Taken from next_ on; given back once everything in it was heard.
   std::vector<std::pair<std::uint64_t, Mark const*>> order_;
   std::size_t next_ = 0;
   std::uint64_t heard_ = 0;
};

}  // namespace Zef::NboAttrLog
