#include <Zef/attrlog/Owed.h>

#include <algorithm>

namespace Zef::NboAttrLog {

void Owed::erase(Keys& keys, std::size_t row, std::string const& key) {
   auto it = keys.find(row);
   if (it == keys.end()) return;
   it->second.erase(key);
   if (it->second.empty()) keys.erase(it);
}

void Owed::member(std::size_t row, std::string key, std::size_t bound) {
   erase(waitingKeys_, row, key);
   if (whole_[row] != Whole::no) return;  // the whole collection goes anyway
   auto& keys = keys_[row];
   keys.insert(std::move(key));
   if (keys.size() > bound) {
      keys_.erase(row);
      waitingKeys_.erase(row);
      whole_[row] = Whole::yes;
   }
}

void Owed::everything() {
   std::fill(whole_.begin(), whole_.end(), Whole::first);
   std::fill(waiting_.begin(), waiting_.end(), 0);
   keys_.clear();
   waitingKeys_.clear();
   endOwed_.clear();
   walk.reset();
}

void Owed::settled(std::size_t row) {
   if (walk && walk->row == row) return;
   whole_[row] = Whole::no;
   waiting_[row] = 0;
}

void Owed::settledMember(std::size_t row, std::string const& key) {
   erase(keys_, row, key);
   erase(waitingKeys_, row, key);
}

bool Owed::waits() const noexcept {
   return !waitingKeys_.empty() ||
          std::any_of(waiting_.begin(), waiting_.end(), [](auto w) { return w != 0; });
}

void Owed::retryWaiting() {
   for (std::size_t i = 0; i < waiting_.size(); ++i) {
      if (waiting_[i] && whole_[i] == Whole::no) whole_[i] = Whole::yes;
      waiting_[i] = 0;
   }
   for (auto& [row, keys] : waitingKeys_) keys_[row].insert(keys.begin(), keys.end());
   waitingKeys_.clear();
}

std::size_t Owed::firstWhole() const noexcept {
   auto it = std::find_if(whole_.begin(), whole_.end(), [](Whole w) { return w != Whole::no; });
   return static_cast<std::size_t>(it - whole_.begin());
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
      if (waitingKeys_.count(*it) || keys_.count(*it)) continue;
      std::size_t const row = *it;
      endOwed_.erase(it);
      return row;
   }
   return std::nullopt;
}

bool Owed::hasWork() const noexcept {
   if (parked || walk || firstWhole() < whole_.size() || !keys_.empty()) return true;
   return std::any_of(endOwed_.begin(), endOwed_.end(),
                      [&](std::size_t row) { return !waitingKeys_.count(row) && !keys_.count(row); });
}

}  // namespace Zef::NboAttrLog
