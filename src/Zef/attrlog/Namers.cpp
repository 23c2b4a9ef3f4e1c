/*
 * Keeps two indexes in step: a map from each member to the target it last named, and lists of
 * members by target. A log in writing order lets heard() advance a cursor instead of searching the
 * map. Records taken or forgotten leave their log entries behind, so heard() checks each entry
 * against the map.
 */
#include <Zef/attrlog/Namers.h>

#include <algorithm>
#include <functional>

namespace Zef::NboAttrLog {

std::size_t MemberRefHash::operator()(MemberRef const& m) const noexcept {
   return std::hash<std::string_view>{}(m.key) ^ ((m.entity * 0x9e3779b97f4a7c15ull) + m.row);
}

void Namers::named(EntityId target, MemberRef const& member, std::uint64_t message) {
   auto [it, made] = byMember_.try_emplace(member, Named{target, message});
   if (!made) {
      if (it->second.target != target) unlist(it->second.target, member);
      it->second = Named{target, message};
   }
   // A member that names the same target again is already listed, and take() must return it once.
   if (made || !listed(target, member)) byTarget_[target].push_back(member);
   // Only a copy hears; an owner's record goes with the targets' deaths.
   if (message != 0) order_.emplace_back(message, member);
}

bool Namers::listed(EntityId target, MemberRef const& member) const {
   auto const it = byTarget_.find(target);
   return it != byTarget_.end() &&
          std::find(it->second.begin(), it->second.end(), member) != it->second.end();
}

void Namers::unlist(EntityId target, MemberRef const& member) noexcept {
   auto const it = byTarget_.find(target);
   if (it == byTarget_.end()) return;
   std::erase(it->second, member);
   if (it->second.empty()) byTarget_.erase(it);
}

void Namers::heard(std::uint64_t messages) {
   for (; next_ < order_.size() && order_[next_].first <= messages; ++next_) {
      auto const it = byMember_.find(order_[next_].second);
      // A member written at messages 5 and 9 has two log entries: heard(6) meets the first, finds
      // 9 in the map and keeps the record.
      if (it == byMember_.end() || it->second.message != order_[next_].first) continue;
      // unlist() reads the key inside the map's node, so the node is erased afterwards.
      unlist(it->second.target, it->first);
      byMember_.erase(it);
   }
   if (next_ == order_.size()) {
      order_.clear();
      next_ = 0;
   } else if (next_ > 1024 && next_ * 2 > order_.size()) {
      // Waiting until more than half is consumed keeps the cost of moving the rest in proportion.
      order_.erase(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(next_));
      next_ = 0;
   }
}

std::vector<MemberRef> Namers::take(EntityId target) {
   std::vector<MemberRef> members;
   auto const it = byTarget_.find(target);
   if (it == byTarget_.end()) return members;
   members = std::move(it->second);
   byTarget_.erase(it);
   for (MemberRef const& m : members) byMember_.erase(m);
   return members;
}

void Namers::forgetEntity(EntityId entity) noexcept {
   // Row 0 with an empty key sorts before the entity's other members.
   auto it = byMember_.lower_bound(MemberRef{entity, 0, {}});
   while (it != byMember_.end() && it->first.entity == entity) {
      unlist(it->second.target, it->first);
      it = byMember_.erase(it);
   }
}

}  // namespace Zef::NboAttrLog
