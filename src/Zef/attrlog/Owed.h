#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <Zef/attrlog/Row.h>
#include <Zef/core/Export.h>
#include <Zef/core/String.h>

namespace Zef::NboAttrLog {

// What one entity owes its peer on one session, by row of its stream table:
// whole attributes (a collection owed whole is sent as a transfer between a
// begin and an end marker), members by key, what waits for a reference, end
// markers that wait for such members, a long text half sent, and the
// transfer being walked. An adapter makes one when it first owes something
// and frees it once it is empty, so an idle adapter holds none.
class ZEF_EXPORT Owed {
public:
   // A stream table has at most this many rows.
   static constexpr std::size_t maxRows = 64;

   explicit Owed(std::size_t rows) : rows_(rows) {}

   // ---- Recording
   // A change of this end's.
   void attribute(std::size_t row) {
      noOverflow(row);
      whole_ |= bit(row);
      first_ &= ~bit(row);
      waiting_ &= ~bit(row);
      state_ &= ~bit(row);
   }
   // What this end holds, owed as it stands rather than as a change; a
   // change owed already stays one.
   void state(std::size_t row) {
      bool const change = owesChange(row);
      attribute(row);
      if (!change) state_ |= bit(row);
   }
   // A member's key. Once a collection owes more keys than `bound`, it owes
   // the whole collection instead, so that what is owed stays bounded by what
   // the tree holds, however often members come and go. It still owes the
   // members it changed that are present (`present` tells), which the tree
   // bounds too: they go ahead of the transfer as changes, so that the peer
   // tells them from the state the transfer carries. Answers true when the
   // collection overflows now: the caller then tells it what it holds
   // (held()).
   template <class Present>
   bool member(std::size_t row, std::string key, std::size_t bound, Present&& present) {
      erase(waitingKeys_, row, key);
      if (whole_ & bit(row)) {
         if (!(overflowed_ & bit(row))) return false;  // the whole collection goes anyway
         if (present(key)) {
            keys_[row].insert(std::move(key));
         } else {
            erase(keys_, row, key);
         }
         return false;
      }
      auto& keys = keys_[row];
      keys.insert(std::move(key));
      if (keys.size() <= bound) return false;
      std::set<std::string> gone;
      for (auto it = keys.begin(); it != keys.end();) {
         if (present(*it)) {
            ++it;
         } else {
            gone.insert(keys.extract(it++));
         }
      }
      if (keys.empty()) keys_.erase(row);
      waitingKeys_.erase(row);
      attribute(row);
      overflowed_ |= bit(row);
      // A member it removed may be one the peer holds, and so may one that
      // an earlier transfer still kept in mind says it may.
      Held h{std::move(gone), 4 * bound};
      if (auto s = held_.find(sentAt(row)); s != held_.end()) {
         h.lost = s->second.lost;
         for (std::string const& k : s->second.keys) h.note(k, true);
      }
      if (h.lost) h.keys.clear();
      held_[row] = std::move(h);
      return true;
   }
   // Owes the collection whole since it owed more members than its bound:
   // the members it changed go ahead of the transfer.
   bool overflowed(std::size_t row) const noexcept { return (overflowed_ & whole_) & bit(row); }
   // What the peer may hold of an overflowed collection: what it held when it
   // overflowed, what it sent since, what it applied of the peer's, and what
   // the peer's transfer brought that this end answered with its own state. A
   // member of the peer's that it lacks is one it removed only if the peer
   // may hold it from this end. Past the room the record has, every member it
   // lacks counts as removed.
   void held(std::size_t row, std::string const& key, bool present) {
      if (held_.empty()) return;  // no record: most collections, most of the time
      if (overflowed_ & bit(row)) heldOverflowed(row, key, present);
      if (keepsSent()) heldSent(row, key, present);
   }
   bool removed(std::size_t row, std::string const& key) const;
   // The record goes on past the start of the collection's transfer, kept up
   // as above, while the caller keeps it (keepSent): a member of the peer's
   // transfer that this end lacks is one that this end's transfer stands for
   // the removal of only if the peer may hold it from this end. Without a
   // record (a transfer not past the bound, or one past the record's room),
   // every member it lacks may be.
   bool sentRemoved(std::size_t row, std::string const& key) const;
   // Keeps the record of the transfer of `row` just begun, or drops it.
   void keepSent(std::size_t row, bool keep) {
      if (!keep) held_.erase(sentAt(row));
   }
   bool keepsSent() const noexcept { return !held_.empty() && held_.rbegin()->first >= maxRows; }
   // Drops the records of the rows for which `done(row)` holds.
   template <class Done>
   void dropSent(Done&& done) {
      for (auto it = held_.lower_bound(maxRows); it != held_.end();)
         it = done(it->first - maxRows) ? held_.erase(it) : std::next(it);
   }
   // Every attribute, for a first copy.
   void everything();
   // The peer's value replaces what this end owed of a whole attribute (not
   // its members), or of one member. The collection being walked is left to
   // finish.
   void settled(std::size_t row);
   void settledMember(std::size_t row, std::string const& key);

   // ---- Waiting for a reference
   void waitWhole(std::size_t row) { waiting_ |= bit(row); }
   void waitMember(std::size_t row, std::string key) { waitingKeys_[row].insert(std::move(key)); }
   bool waits() const noexcept { return waiting_ != 0 || !waitingKeys_.empty(); }
   // What waited is owed again.
   void retryWaiting();

   // ---- Taking the next thing to send, in id order
   // The rows (one bit a row) whose transfer waits: the peer's transfer of
   // each is under way here. The transfer starts once that one has ended, so
   // that it carries what this end holds after it and neither transfer
   // restates a member in the middle of the other.
   // The first row owed whole and not held so, or the number of rows.
   std::size_t firstWhole(std::uint64_t held = 0) const noexcept {
      std::uint64_t const whole = whole_ & ~held;
      return whole ? static_cast<std::size_t>(std::countr_zero(whole)) : rows_;
   }
   // A row owed past its bound hands its record on to the transfer (keepSent).
   void takeWhole(std::size_t row) {
      whole_ &= ~bit(row);
      first_ &= ~bit(row);
      if (overflowed_ & bit(row)) sendsRecord(row);
   }
   // Owed whole as part of a first copy, and as nothing else: to a peer that
   // made the entity anew, an empty text or collection already stands there
   // and need not travel.
   bool ofFirstCopy(std::size_t row) const noexcept { return whole_ & first_ & bit(row); }
   // A row of a first copy that need not travel owes nothing more.
   void passOver(std::size_t row) noexcept {
      whole_ &= ~bit(row);
      first_ &= ~bit(row);
   }
   // The first row with owed members, or the number of rows.
   std::size_t firstMemberRow() const noexcept { return keys_.empty() ? rows_ : keys_.begin()->first; }
   std::optional<std::string> takeMember(std::size_t row);
   void forgetMember(std::size_t row, std::string const& key) { erase(keys_, row, key); }
   // An end marker whose members no longer wait, taken; or nothing.
   std::optional<std::size_t> takeReadyEnd();
   void endWhenWritten(std::size_t row) { endOwed_.insert(row); }
   bool hasWaitingMembers(std::size_t row) const { return waitingKeys_.count(row) != 0; }
   bool owesWhole(std::size_t row) const noexcept { return (whole_ | waiting_) & bit(row); }
   // Owes the whole attribute as a change of this end's, not as its state.
   bool owesChange(std::size_t row) const noexcept { return (whole_ | waiting_) & ~state_ & bit(row); }
   // A member recorded, waiting for a reference, or whose text is half sent.
   bool owesMember(std::size_t row, std::string const& key) const;

   // ---- The transfer being walked
   struct Walk {
      std::size_t row;
      std::unique_ptr<Cursor> members;  // after the last member sent
      // Owed past the bound: a member it meets that is not owed as a change
      // goes as this end holds it, only so that the end keeps it.
      bool restates = false;
   };
   std::optional<Walk> walk;

   // ---- A long text half sent
   struct Parked {
      std::size_t row;
      std::string key;  // empty for a whole attribute
      String8 text;
      std::uint32_t offset = 0;
      bool restated = false;  // see Walk::restates
   };
   std::optional<Parked> parked;
   bool parkedAt(std::size_t row, std::string const& key) const {
      return parked && parked->row == row && parked->key == key;
   }

   // Whether anything can be sent now, leaving the transfers of `held` rows
   // to wait.
   bool hasWork(std::uint64_t held = 0) const noexcept {
      if (parked || walk || (whole_ & ~held) || !keys_.empty()) return true;
      return !endOwed_.empty() && hasReadyEnd();
   }
   // Nothing owed and nothing waiting.
   bool empty() const noexcept { return !hasWork() && !waits() && endOwed_.empty() && !keepsSent(); }
   // Counted in the session's first copies still owed.
   bool firstCopy = false;

private:
   using Keys = std::map<std::size_t, std::set<std::string>>;
   static void erase(Keys& keys, std::size_t row, std::string const& key);
   static constexpr std::uint64_t bit(std::size_t row) noexcept { return std::uint64_t{1} << row; }
   std::size_t rows_;
   // One bit a row: owed whole, as part of a first copy, waiting for a
   // reference, owed as state (kept while it waits, and until it is next owed).
   std::uint64_t whole_ = 0;
   std::uint64_t first_ = 0;
   std::uint64_t waiting_ = 0;
   std::uint64_t state_ = 0;
   std::uint64_t overflowed_ = 0;
   Keys keys_;
   Keys waitingKeys_;
   struct Held {
      std::set<std::string> keys;
      std::size_t room;
      bool lost = false;
      void note(std::string const& key, bool present);
   };
   // By overflowed row, and at sentAt(row) by row whose transfer past the
   // bound is kept in mind.
   std::map<std::size_t, Held> held_;
   static constexpr std::size_t sentAt(std::size_t row) noexcept { return maxRows + row; }
   void heldOverflowed(std::size_t row, std::string const& key, bool present);
   void heldSent(std::size_t row, std::string const& key, bool present);
   void sendsRecord(std::size_t row);
   bool hasReadyEnd() const noexcept;
   // A record stands only for a row whose bit is set.
   void noOverflow(std::size_t row) noexcept {
      if (!(overflowed_ & bit(row))) return;
      overflowed_ &= ~bit(row);
      held_.erase(row);
   }
   std::set<std::size_t> endOwed_;
};

}  // namespace Zef::NboAttrLog
