#include <Zef/attrlog/Unheard.h>

#include <algorithm>
#include <functional>

namespace Zef::NboAttrLog {

std::size_t Unheard::Hash::operator()(Mark const& m) const noexcept {
   std::size_t h = std::hash<std::string_view>{}(m.key);
   h ^= (m.entity * 0x9e3779b97f4a7c15ull) + m.row;
   return h;
}

void Unheard::wrote(EntityId entity, std::size_t row, std::string_view key, std::uint64_t message) {
   wroteAt(Mark{entity, row, std::string(key)}, message);
}

void Unheard::wroteAt(Mark mark, std::uint64_t message) {
   auto [it, made] = marks_.try_emplace(std::move(mark), message);
   if (!made) it->second = message;
   // Node-based: the key's address stays valid until the mark is erased.
   order_.emplace_back(message, &it->first);
   // An owner that applies what it reads but says nothing of it would let the
   // order grow with every write: it keeps one entry a mark instead, so what
   // is recorded stays bounded by the attributes and members written.
   if (order_.size() - next_ > 2 * marks_.size() + 64) {
      order_.clear();
      next_ = 0;
      for (auto const& [mark, last] : marks_) order_.emplace_back(last, &mark);
      std::sort(order_.begin(), order_.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
   }
}

void Unheard::renamed(EntityId from, EntityId to) {
   std::vector<std::pair<Mark, std::uint64_t>> moved;
   for (auto const& [mark, message] : marks_)
      if (mark.entity == from) moved.emplace_back(Mark{to, mark.row, mark.key}, message);
   // Each goes in its place in the order, so that it is forgotten as soon as
   // heard: appended in message order, then merged, in a time linear in the order.
   std::sort(moved.begin(), moved.end(), [](auto const& a, auto const& b) { return a.second < b.second; });
   std::size_t const before = order_.size();
   for (auto& [mark, message] : moved) {
      auto [it, made] = marks_.try_emplace(std::move(mark), message);
      if (!made) {
         if (it->second >= message) continue;
         it->second = message;
      }
      order_.emplace_back(message, &it->first);
   }
   std::inplace_merge(order_.begin() + static_cast<std::ptrdiff_t>(next_),
                      order_.begin() + static_cast<std::ptrdiff_t>(before), order_.end(),
                      [](auto const& a, auto const& b) { return a.first < b.first; });
}

std::vector<std::string> Unheard::members(EntityId entity, std::size_t row) const {
   std::vector<std::string> keys;
   for (auto const& [mark, message] : marks_) {
      if (mark.entity == entity && mark.row == row && !mark.key.empty()) keys.push_back(mark.key);
   }
   return keys;
}

// A mark goes once the owner has heard the last message that wrote it; the
// earlier entries of the same mark in the order find a later number there
// and leave it, so no entry outlives its mark.
void Unheard::heard(std::uint64_t messages) {
   heard_ = messages;
   for (; next_ < order_.size() && order_[next_].first <= messages; ++next_) {
      auto const [message, mark] = order_[next_];
      if (auto it = marks_.find(*mark); it != marks_.end() && it->second == message) marks_.erase(it);
   }
   if (next_ == order_.size()) {
      order_ = {};
      next_ = 0;
   } else if (next_ > 1024 && next_ * 2 > order_.size()) {
      order_.erase(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(next_));
      next_ = 0;
   }
}

}  // namespace Zef::NboAttrLog
