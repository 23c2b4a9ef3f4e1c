/*
 * Tracks what is owed as bit masks, one bit a row, and as key sets by row, and moves entries
 * between them as they are settled, retried or taken. A collection owed past its bound has a
 * record in held_ under its own row. When its transfer starts, that record moves to sentAt(row),
 * so that a new overflow of the same row can keep a separate one.
 */
#include <Zef/attrlog/Owed.h>

#include <algorithm>

namespace Zef::NboAttrLog {

void Owed::erase(Keys& keys, std::size_t row, std::string const& key) {
   auto it = keys.find(row);
   if (it == keys.end()) return;
   it->second.erase(key);
   if (it->second.empty()) keys.erase(it);
}

namespace {
// Most first copies start from nothing owed: an empty container is left as it is.
template <class C>
void clear(C& c) noexcept {
   if (!c.empty()) c.clear();
}
}  // namespace

void Owed::everything() {
   // With 64 rows the shift in bit(rows_) would be undefined, so the full mask is written out;
   // with 3 rows it is 0b1000 - 1 = 0b111.
   whole_ = first_ = state_ = rows_ == maxRows ? ~std::uint64_t{0} : bit(rows_) - 1;
   overflowed_ = 0;
   waiting_ = 0;
   clear(held_);
   clear(keys_);
   clear(waitingKeys_);
   clear(endOwed_);
   walk.reset();
}

void Owed::settled(std::size_t row) {
   if (walk && walk->row == row) return;
   whole_ &= ~bit(row);
   first_ &= ~bit(row);
   waiting_ &= ~bit(row);
   state_ &= ~bit(row);
   noOverflow(row);
}

void Owed::Held::note(std::string const& key, bool present) {
   // Dropped keys cannot be recovered, so a lost record stays lost and its readers answer true for
   // every key.
   if (lost) return;
   if (!present) {
      keys.erase(key);
   } else if (keys.size() < room) {
      keys.insert(key);
   } else {
      lost = true;
      keys.clear();
   }
}

void Owed::heldOverflowed(std::size_t row, std::string const& key, bool present) {
   if (auto it = held_.find(row); it != held_.end()) it->second.note(key, present);
}

void Owed::heldSent(std::size_t row, std::string const& key, bool present) {
   if (auto it = held_.find(sentAt(row)); it != held_.end()) it->second.note(key, present);
}

bool Owed::removed(std::size_t row, std::string const& key) const {
   if (!overflowed(row)) return false;
   auto it = held_.find(row);
   return it == held_.end() || it->second.lost || it->second.keys.count(key) != 0;
}

bool Owed::sentRemoved(std::size_t row, std::string const& key) const {
   auto it = held_.find(sentAt(row));
   return it == held_.end() || it->second.lost || it->second.keys.count(key) != 0;
}

void Owed::sendsRecord(std::size_t row) {
   overflowed_ &= ~bit(row);
   if (auto it = held_.find(row); it != held_.end()) {
      // Row 2's record moves from slot 2 to slot 66, replacing one of an earlier transfer.
      // Inserting into a std::map leaves `it` valid for the erase.
      held_.insert_or_assign(sentAt(row), std::move(it->second));
      held_.erase(it);
   } else {
      held_.erase(sentAt(row));
   }
}

void Owed::settledMember(std::size_t row, std::string const& key) {
   erase(keys_, row, key);
   erase(waitingKeys_, row, key);
}

void Owed::retryWaiting() {
   whole_ |= waiting_;
   waiting_ = 0;
   for (auto& [row, keys] : waitingKeys_) keys_[row].insert(keys.begin(), keys.end());
   waitingKeys_.clear();
}

std::optional<std::string> Owed::takeMember(std::size_t row) {
   auto it = keys_.find(row);
   if (it == keys_.end()) return std::nullopt;
   std::string key = *it->second.begin();
   it->second.erase(it->second.begin());
   if (it->second.empty()) keys_.erase(it);
   return key;
}

std::optional<std::size_t> Owed::takeReadyEnd() {
   for (auto it = endOwed_.begin(); it != endOwed_.end(); ++it) {
      // The end marker tells the peer that members not sent since the begin are gone, so it is
      // held back while a member of its row is owed or waiting; later rows are still tried.
      if (waitingKeys_.count(*it) || keys_.count(*it)) continue;
      std::size_t const row = *it;
      endOwed_.erase(it);
      return row;
   }
   return std::nullopt;
}

bool Owed::owesMember(std::size_t row, std::string const& key) const {
   if (parked && parked->row == row && parked->key == key) return true;  // half sent
   for (Keys const* keys : {&keys_, &waitingKeys_}) {
      if (auto it = keys->find(row); it != keys->end() && it->second.count(key)) return true;
   }
   return false;
}

bool Owed::hasReadyEnd() const noexcept {
   // Must match the test in takeReadyEnd(), or hasWork() would report an end that cannot be taken.
   return std::any_of(endOwed_.begin(), endOwed_.end(),
                      [&](std::size_t row) { return !waitingKeys_.count(row) && !keys_.count(row); });
}

}  // namespace Zef::NboAttrLog
