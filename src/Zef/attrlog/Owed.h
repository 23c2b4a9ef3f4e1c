#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <Zef/core/String.h>

namespace Zef::NboAttrLog {

// What one entity owes its peer on one session, by row of its stream table:
// whole attributes (a collection owed whole is sent as a transfer between a
// begin and an end marker), members by key, what waits for a reference, end
// markers that wait for such members, a long text half sent, and the
// transfer being walked. An adapter makes one when it first owes something
// and frees it once it is empty, so an idle adapter holds none.
class Owed {
public:
   // How a whole attribute is owed.
   enum class Whole : std::uint8_t {
      no = 0,
      yes = 1,
      // Part of a first copy: to a peer that made the entity anew, an empty
      // text or collection already stands there and need not travel.
      first = 2,
   };

   explicit Owed(std::size_t rows) : whole_(rows, Whole::no), waiting_(rows, 0) {}

   // ---- Recording
   void attribute(std::size_t row) {
      whole_[row] = Whole::yes;
      waiting_[row] = 0;
   }
   // A member's key. Once a collection owes more keys than `bound`, it owes
   // the whole collection instead, so that what is owed stays bounded by what
   // the tree holds, however often members come and go.
   void member(std::size_t row, std::string key, std::size_t bound);
   // Every attribute, for a first copy.
   void everything();
   // The peer's value replaces what this end owed of a whole attribute (not
   // its members), or of one member. The collection being walked is left to
   // finish.
   void settled(std::size_t row);
   void settledMember(std::size_t row, std::string const& key);

   // ---- Waiting for a reference
   void waitWhole(std::size_t row) { waiting_[row] = 1; }
   void waitMember(std::size_t row, std::string key) { waitingKeys_[row].insert(std::move(key)); }
   bool waits() const noexcept;
   // What waited is owed again.
   void retryWaiting();

   // ---- Taking the next thing to send, in id order
   // The first row owed whole, or the number of rows.
   std::size_t firstWhole() const noexcept;
   Whole takeWhole(std::size_t row) noexcept {
      Whole const w = whole_[row];
      whole_[row] = Whole::no;
      return w;
   }
   // The first row with owed members, or the number of rows.
   std::size_t firstMemberRow() const noexcept {
      return keys_.empty() ? whole_.size() : keys_.begin()->first;
   }
   std::optional<std::string> takeMember(std::size_t row);
   void forgetMember(std::size_t row, std::string const& key) { erase(keys_, row, key); }
   // An end marker whose members no longer wait, taken; or nothing.
   std::optional<std::size_t> takeReadyEnd();
   void endWhenWritten(std::size_t row) { endOwed_.insert(row); }
   bool hasWaitingMembers(std::size_t row) const { return waitingKeys_.count(row) != 0; }

   // ---- The transfer being walked
   struct Walk {
      std::size_t row;
      std::optional<std::string> bookmark;  // the last key sent
   };
   std::optional<Walk> walk;

   // ---- A long text half sent
   struct Parked {
      std::size_t row;
      std::string key;  // empty for a whole attribute
      String8 text;
      std::uint32_t offset = 0;
   };
   std::optional<Parked> parked;
   bool parkedAt(std::size_t row, std::string const& key) const {
      return parked && parked->row == row && parked->key == key;
   }

   // Whether anything can be sent now.
   bool hasWork() const noexcept;
   // Nothing owed and nothing waiting.
   bool empty() const noexcept { return !hasWork() && !waits() && endOwed_.empty(); }
   // Counted in the session's first copies still owed.
   bool firstCopy = false;

private:
   using Keys = std::map<std::size_t, std::set<std::string>>;
   static void erase(Keys& keys, std::size_t row, std::string const& key);
   std::vector<Whole> whole_;
   std::vector<std::uint8_t> waiting_;
   Keys keys_;
   Keys waitingKeys_;
   std::set<std::size_t> endOwed_;
};

}  // namespace Zef::NboAttrLog
