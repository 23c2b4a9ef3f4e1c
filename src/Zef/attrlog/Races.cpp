#include <Zef/attrlog/Races.h>

namespace Zef::NboAttrLog {

namespace {

// No pair of what is held and what arrives has two rows.
constexpr bool unique() {
   for (Races::Rule const& a : Races::rules) {
      int n = 0;
      for (Races::Rule const& b : Races::rules) n += a.held == b.held && a.arrives == b.arrives;
      if (n != 1) return false;
   }
   return true;
}
static_assert(unique());

}  // namespace

void Races::wrote(EntityId entity, std::size_t row, std::string_view key, std::uint64_t message) {
   unheard_.wrote(entity, row, key, message);
   if (!again_.empty()) again_.erase(MemberRef{entity, row, std::string(key)});
   quiet_ = false;
}

void Races::heard(std::uint64_t messages) {
   unheard_.heard(messages);
   if (copy_) namers_.heard(messages);  // an owner's record waits for death notices
   quietIs();
}

void Races::named(EntityId target, MemberRef const& member, std::uint64_t message) {
   namers_.named(target, member, copy_ ? message : 0);
}

// At a copy, its transfer of a collection stands for every member: it passes
// over the owner's values of them until the owner is heard to begin it.
// At an owner, a member it holds is unread by its own last write of it
// (each member that the owner's transfer carries is such a write), and its
// transfer stands only for the members it removed, which the owner lacks:
// a member the copy's transfer leaves out that the owner holds through the
// copy's own earlier write is the copy's later removal, not the owner's
// state from before.
Races::Held Races::held(EntityId entity, std::size_t row, std::string_view key, Facts const& f) const {
   if (f.owed) return Held::owed;
   if (f.removed) return Held::removed;
   if (copy_ || key.empty())
      return (key.empty() ? unheard(entity, row) : unheard(entity, row, key))
                 ? (copy_ ? Held::unheard : Held::unread)
                 : Held::nothing;
   if (f.lacks == Lacks::unreadAtBegin) return Held::unread;
   bool const unread = !unheard_.empty() && (unheard_.ownMark(entity, row, key) ||
                                             (f.lacks == Lacks::yes && unheard_.whole(entity, row)));
   return unread ? Held::unread : Held::nothing;
}

// A copy's reference that its owner had begun before it reported the target
// dead was applied there while the target lived; the record forgot it when
// that was heard. An owner cannot tell, and takes it that the copy had not.
Races::Action Races::death(MemberRef const& member) {
   Held h = held(member.entity, member.row, member.key, {});
   if (!copy_) h = Held::named;
   Action const action = decide(h, Arrives::death);
   if (action == Action::sendAgain && copy_) {
      again_.insert(member);
      quiet_ = false;
   }
   return action;
}

void Races::clear() noexcept {
   unheard_.clear();
   namers_.clear();
   again_.clear();
   quiet_ = true;
}

}  // namespace Zef::NboAttrLog
