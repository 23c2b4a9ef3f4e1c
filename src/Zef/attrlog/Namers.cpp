#include <Zef/attrlog/Namers.h>

#include <algorithm>
#include <functional>

namespace Zef::NboAttrLog {

std::size_t MemberRefHash::operator()(MemberRef const& m) const noexcept {
   return std::hash<std::string_view>{}(m.key) ^ ((m.entity * 0x9e3779b97f4a7c15ull) + m.row);
}

void Namers::named(EntityId target, MemberRef const& member, std::uint64_t message) {
   std::vector<Entry>& entries = byTarget_[target];
   auto const it =
       std::find_if(entries.begin(), entries.end(), [&](Entry const& e) { return e.member == member; });
   if (it != entries.end()) {
      it->message = message;
   } else {
      entries.push_back(Entry{member, message});
   }
   // Only a copy hears; an owner's record goes with the targets' deaths.
   if (message != 0) order_.emplace_back(message, target);
}

void Namers::heard(std::uint64_t messages) {
   for (; next_ < order_.size() && order_[next_].first <= messages; ++next_) {
      auto const it = byTarget_.find(order_[next_].second);
      if (it == byTarget_.end()) continue;
      std::erase_if(it->second, [&](Entry const& e) { return e.message <= messages; });
      if (it->second.empty()) byTarget_.erase(it);
   }
   if (next_ == order_.size()) {
      order_.clear();
      next_ = 0;
   } else if (next_ > 1024 && next_ * 2 > order_.size()) {
      order_.erase(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(next_));
      next_ = 0;
   }
}

std::vector<MemberRef> Namers::take(EntityId target) {
   std::vector<MemberRef> members;
   auto const it = byTarget_.find(target);
   if (it == byTarget_.end()) return members;
   members.reserve(it->second.size());
   for (Entry& e : it->second) members.push_back(std::move(e.member));
   byTarget_.erase(it);
   return members;
}

std::size_t Namers::entries() const noexcept {
   std::size_t n = order_.size() - next_;
   for (auto const& [target, entries] : byTarget_) n += entries.size();
   return n;
}

}  // namespace Zef::NboAttrLog
