#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <Zef/core/String.h>

namespace Zef::NboAttrLog {

// What one entity is receiving from its peer: a text that arrives in pieces,
// and the members seen in each collection transfer under way. An adapter
// makes one when the first piece or transfer starts and frees it once empty.
class Incoming {
public:
   // A piece of a text. Answers the whole text with its row and key once the
   // last piece is in; what was gathered is freed by then. A piece that does
   // not continue the text being gathered throws ProtocolException.
   struct Text {
      std::size_t row;
      std::string key;
      String8 value;
   };
   std::optional<Text> piece(std::size_t row, std::string_view key, std::uint32_t total, std::uint32_t offset,
                             std::string_view bytes);
   // Drops the text being gathered when it is of this row (and key, if given).
   void dropText(std::size_t row) noexcept {
      if (text_ && text_->row == row) text_.reset();
   }
   void dropText(std::size_t row, std::string const& key) noexcept {
      if (text_ && text_->row == row && text_->key == key) text_.reset();
   }

   void begin(std::size_t row) {
      seen_[row] = Transfer{};
      transferring_ |= bit(row);
      ownUnread_ &= ~bit(row);
   }
   bool transferring(std::size_t row) const noexcept { return transferring_ & bit(row); }
   // The rows with a transfer under way, one bit a row.
   std::uint64_t transferringRows() const noexcept { return transferring_; }
   // The keys seen in a transfer, each once. Recording or forgetting one
   // costs a constant time, and a key the peer sends again takes no more room.
   using Seen = std::unordered_set<std::string>;
   // A member message was applied; counted while its collection's transfer is under way.
   void member(std::size_t row, std::string const& key, bool present);
   // A member that this end changed while the transfer is under way: the
   // sweep at its end keeps it.
   void keep(std::size_t row, std::string const& key) {
      if (auto it = seen_.find(row); it != seen_.end()) it->second.keys.insert(key);
   }
   // The transfer's end removes nothing: this end's own transfer of the
   // collection was not heard when the peer began it.
   void keepAll(std::size_t row) {
      if (auto it = seen_.find(row); it != seen_.end()) it->second.sweeps = false;
   }
   // At an owner: its own transfer of the collection was unread when the
   // copy began this one. The copy passed it over, and every member that it
   // removed and the copy holds comes back in this transfer, however much
   // the copy is heard to have begun meanwhile.
   void ownTransferUnread(std::size_t row) noexcept { ownUnread_ |= transferring_ & bit(row); }
   bool ownWasUnread(std::size_t row) const noexcept { return ownUnread_ & bit(row); }
   // Ends the transfer: the keys seen or kept since its begin, or nothing when
   // no transfer was under way or it removes nothing.
   std::optional<Seen> end(std::size_t row);

   bool empty() const noexcept { return !text_ && seen_.empty(); }

private:
   struct Gathering {
      std::size_t row;
      std::string key;
      std::uint32_t total;
      std::string bytes;
   };
   std::optional<Gathering> text_;
   // The keys present since the begin; a key removed during the transfer is
   // dropped, so the record is bounded by the collection.
   struct Transfer {
      Seen keys;
      bool sweeps = true;
   };
   std::map<std::size_t, Transfer> seen_;
   // One bit a row: a transfer under way (a key of seen_), and of those, the
   // ones whose own transfer was unread at their begin.
   std::uint64_t transferring_ = 0;
   std::uint64_t ownUnread_ = 0;
   static constexpr std::uint64_t bit(std::size_t row) noexcept { return std::uint64_t{1} << row; }
};

}  // namespace Zef::NboAttrLog
