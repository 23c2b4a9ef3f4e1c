#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <Zef/attrlog/Namers.h>
#include <Zef/attrlog/Unheard.h>
#include <Zef/attrlog/Wire.h>
#include <Zef/core/Export.h>

namespace Zef::NboAttrLog {

// Who wins when both ends write: every decision of the kind, made from what
// this end holds of an attribute or member against what arrives from the
// peer, stands in one table (Races::rules, shown in docs/architecture.md).
// The session and the adapter ask here and do what the answer says.
//
// What this end holds of the attribute or member:
//   unheard  a writable copy wrote it, and its owner has not been heard to
//            begin that message: the owner applies it after whatever it
//            wrote before.
//   unread   the owner wrote it, and its writable copy has not been heard to
//            begin that message: what the copy sends of it meanwhile, as
//            part of its transfer of a whole collection, is the copy's state
//            from before, not a write. The owner's transfer of the
//            collection counts so for the members it removed (see Lacks).
//   named    its value names one of the peer's entities, and the peer may
//            not have applied it before that entity died there. A copy
//            knows: its owner had not begun the message (it is unheard). An
//            owner cannot tell, and takes it that the copy had not.
//   owed     a change of this end's that has not gone yet.
//   removed  a member that this end lacks because it removed it while it
//            owed the collection whole past its bound, and that the peer
//            may hold from this end (Owed::removed): the peer's transfer
//            that brings it is its state from before, not a write.
//   waiting  a change of this end's to an entity whose first copy is still
//            arriving: it waits for the peer's synced frame, and the peer
//            applies it after the state its first copy carries. A sweep
//            asks of it as of any change owed.
//   nothing  none of those.
//
// What arrives:
//   value    a value or removal of the peer's.
//   transferred  a member of the peer's transfer of a whole collection: the
//            peer's state, which may hold what its program wrote.
//   swept    the end of the peer's transfer of a collection, which leaves
//            the member out.
//   death    the peer's death notice for the entity that the member names.
//   ownDead  a reference of the peer's to an entity of this end's that this
//            end reported dead. The peer hears that notice, and sends its
//            reference again if it still holds it (death, above).
//   gone     a message that names, as its target or as a child, one of the
//            peer's entities that this end let go, or an entity that has
//            left this end's tree: the peer wrote it before it heard.
//   parentDead  the peer's death notice for the entity whose member announced
//            a child of this end's: the peer skipped every message for that
//            entity that it had not begun when it wrote the notice.
class ZEF_EXPORT Races {
public:
   enum class Held : std::uint8_t { nothing, unheard, unread, named, owed, waiting, removed };
   enum class Arrives : std::uint8_t { value, transferred, swept, death, ownDead, gone, parentDead };
   enum class Action : std::uint8_t {
      apply,      // take the peer's state; what this end owed of it is dropped
      passOver,   // leave this end's state; the peer applies this end's after its own
      keep,       // leave the member, and its change travels
      sendAgain,  // send it again: the entity it names goes out as this end's own, whole
      forget,     // the peer applied the reference while the entity lived: nothing to do
      answer,     // leave this end's state, and send it back: the peer applies it after its own
   };
   // At an owner, a member of the copy's transfer that the owner lacks and
   // that the copy may hold from it (the adapter's record of its transfer
   // says so): its own transfer of the collection removed it, unless the
   // copy took that transfer's end before it sent the member.
   enum class Lacks : std::uint8_t {
      no,             // the owner holds the member, or the message removes it
      yes,            // unread while the owner's transfer is, to its end
      unreadAtBegin,  // unread: the copy passed the owner's transfer over
   };
   struct Rule {
      Held held;
      Arrives arrives;
      Action action;
   };
   static constexpr std::size_t helds = 7, arrivals = 7;
   // The table. A pair that no row names cannot arise.
   static constexpr Rule rules[] = {
       {Held::nothing, Arrives::value, Action::apply},
       {Held::unheard, Arrives::value, Action::passOver},
       {Held::unread, Arrives::value, Action::apply},
       {Held::owed, Arrives::value, Action::apply},
       {Held::waiting, Arrives::value, Action::passOver},
       {Held::nothing, Arrives::transferred, Action::apply},
       {Held::unheard, Arrives::transferred, Action::passOver},
       {Held::unread, Arrives::transferred, Action::answer},
       {Held::owed, Arrives::transferred, Action::passOver},
       {Held::waiting, Arrives::transferred, Action::passOver},
       {Held::removed, Arrives::transferred, Action::passOver},
       {Held::nothing, Arrives::swept, Action::apply},
       {Held::unheard, Arrives::swept, Action::keep},
       {Held::unread, Arrives::swept, Action::answer},
       {Held::owed, Arrives::swept, Action::keep},
       {Held::nothing, Arrives::death, Action::forget},
       {Held::unheard, Arrives::death, Action::sendAgain},
       {Held::named, Arrives::death, Action::sendAgain},
       {Held::nothing, Arrives::ownDead, Action::passOver},
       {Held::nothing, Arrives::gone, Action::answer},
       {Held::nothing, Arrives::parentDead, Action::forget},
       {Held::unheard, Arrives::parentDead, Action::sendAgain},
       {Held::unread, Arrives::parentDead, Action::sendAgain},
   };
   // The rows by pair, for a look-up in constant time; a pair that no row
   // names applies the peer's state.
   static constexpr std::array<std::array<Action, arrivals>, helds> byPair = [] {
      std::array<std::array<Action, arrivals>, helds> t{};
      for (auto& row : t) row.fill(Action::apply);
      for (Rule const& r : rules)
         t[static_cast<std::size_t>(r.held)][static_cast<std::size_t>(r.arrives)] = r.action;
      return t;
   }();
   static constexpr Action decide(Held held, Arrives arrives) noexcept {
      return byPair[static_cast<std::size_t>(held)][static_cast<std::size_t>(arrives)];
   }

   // How a reference that this end writes names its target, by where the
   // target stands. Each class is tried in this order; the first that fits
   // decides.
   enum class Target : std::uint8_t {
      none,       // no target, or a child's argument that can reach the peer only after the child
      chainAnew,  // a level above it is known to the peer under a parent id that is no longer its parent's
      deadThere,  // the peer reported it dead while it stands in this end's tree: its removal is on its way
      known,      // the peer knows it under an id, of either end, in this end's tree or out of it
      // stored below an entity the peer knows, through no level the peer
      // reported dead, or through one whose member that entity sends anyway
      belowKnown,
      // stored below entities the peer does not know, the topmost held here;
      // or below a level the peer reported dead, the topmost such
      belowUnknown,
      alone,  // none of those
   };
   enum class Naming : std::uint8_t {
      noId,         // sends 0
      sendId,       // sends the id the peer knows
      waitAnew,     // waits until that level has gone out anew; the nearest known ancestor owes it
      waitMember,   // waits; the nearest known ancestor owes the member that leads down to it
      announceTop,  // announces the topmost as an orphan, then names as that makes it
      announce,     // announces the target as an orphan, then sends its id
   };
   struct NamingRule {
      Target target;
      Naming naming;
   };
   static constexpr NamingRule namings[] = {
       {Target::none, Naming::noId},
       {Target::chainAnew, Naming::waitAnew},
       {Target::deadThere, Naming::announce},
       {Target::known, Naming::sendId},
       {Target::belowKnown, Naming::waitMember},
       {Target::belowUnknown, Naming::announceTop},
       {Target::alone, Naming::announce},
   };
   static constexpr Naming naming(Target t) noexcept {
      for (NamingRule const& r : namings)
         if (r.target == t) return r.naming;
      return Naming::announce;
   }

   // What the peer's death notice does to what this end's copy of the
   // entity holds. A copy whose original is gone holds nothing alive through
   // what the peer wrote: two such copies that name each other would
   // otherwise never be freed. One that a member here still names goes out
   // again as this end's own, whole, and so may one that this end's program
   // wrote into: what it holds is the only state left, and stays. A copy
   // that drops its references and stands in no parent here also lets go of
   // its children that are the peer's entities: at the peer each died with
   // the original, its own death notice following, or lives on there
   // without a parent.
   enum class AtDeath : std::uint8_t { keepReferences, dropReferences, dropReferencesAndPeersChildren };
   static constexpr AtDeath atDeath(bool sentAgain, bool written, bool inParent) noexcept {
      if (sentAgain || written) return AtDeath::keepReferences;
      return inParent ? AtDeath::dropReferences : AtDeath::dropReferencesAndPeersChildren;
   }

   // What a copy mounted new owes the owner of an entity of its own that a
   // received member names instead (both made it at one key, and the
   // owner's member came first): the entity takes the owner's id and state.
   // The owner's first copy carries every attribute but the empty texts and
   // collections it leaves out, so the copy owes, as its state, only a text
   // or collection that is not empty. Any other holds nothing the owner
   // lacks, and sent, could only undo a write of the owner's program that
   // had yet to go (a reference that waits for its target, say).
   static constexpr bool boundChildOwes(bool textOrCollection, bool empty) noexcept {
      return textOrCollection && !empty;
   }

   explicit Races(bool copy) noexcept : copy_(copy) {}

   // ---- This end's writes on a writable link, and what the peer heard of them
   void wrote(EntityId entity, std::size_t row, std::string_view key, std::uint64_t message);
   void heard(std::uint64_t messages);
   // The entity bound to id `from` is bound to `to` now: an owner's writes
   // that the copy had not heard hold for it under the new id.
   void renamed(EntityId from, EntityId to) {
      if (!unheard_.empty()) unheard_.renamed(from, to);
   }
   // Messages of this end's that the peer has not been heard to begin.
   std::uint64_t unheardSince(std::uint64_t written) const noexcept { return written - heardSoFar(); }
   std::uint64_t heardSoFar() const noexcept { return unheard_.heardSoFar(); }
   bool unheard(EntityId entity, std::size_t row) const {
      return (!unheard_.empty() && unheard_.whole(entity, row)) || sendsAgain(entity, row, {});
   }
   bool unheard(EntityId entity, std::size_t row, std::string_view key) const {
      return (!unheard_.empty() && unheard_.member(entity, row, key)) || sendsAgain(entity, row, key);
   }
   bool anyUnheard() const noexcept { return !unheard_.empty() || !again_.empty(); }
   std::vector<std::string> unheardMembers(EntityId entity, std::size_t row) const {
      return unheard_.members(entity, row);
   }

   // ---- Children this end announced in its members
   // Message `message` announced this end's entity `child` as a member.
   void announced(EntityId child, std::uint64_t message) {
      unheard_.wrote(child, announcement, {}, message);
      quiet_ = false;
   }
   // The peer reported dead the entity whose member announced `child`. The
   // peer made the child only if it had begun that message before it wrote
   // the notice (forget); otherwise it never made it, and the child goes out
   // again as this end's own, whole, once something here needs it there
   // (sendAgain).
   Action parentDead(EntityId child) const {
      bool const unheard = !unheard_.empty() && unheard_.whole(child, announcement);
      return decide(unheard ? (copy_ ? Held::unheard : Held::unread) : Held::nothing, Arrives::parentDead);
   }

   // ---- References to the peer's entities
   // Message `message` wrote `member`, which names the peer's entity `target`.
   void named(EntityId target, MemberRef const& member, std::uint64_t message);
   // The peer reported `target` dead: the members recorded as naming it,
   // taken out of the record. For each that still names the entity, death()
   // says what to do. A copy holds each that it sends again as unheard from
   // then on, so that the owner's values written before it are passed over
   // until it goes, and after while it is unheard.
   std::vector<MemberRef> namers(EntityId target) { return namers_.take(target); }
   // The entity of that id is no longer bound here: what it named is forgotten.
   void unbound(EntityId entity) noexcept {
      if (!namers_.empty()) namers_.forgetEntity(entity);
   }
   Action death(MemberRef const& member);

   // What the adapter knows of an attribute or member when the peer's value
   // of it arrives.
   struct Facts {
      bool waiting = false;      // this end's change of it waits for the entity's first copy
      bool transferred = false;  // the value is part of the peer's transfer of the whole collection
      bool owed = false;         // this end owes a change of it
      bool removed = false;      // see Held::removed
      Lacks lacks = Lacks::no;   // at an owner, whether it lacks the member the copy's transfer brings
   };
   // What to do with the peer's value of an attribute or member (`key` empty
   // for a whole attribute), or with a member that the end of the peer's
   // transfer leaves out.
   Action value(EntityId entity, std::size_t row, std::string_view key) const {
      return value(entity, row, key, Facts{});
   }
   Action value(EntityId entity, std::size_t row, std::string_view key, Facts const& f) const {
      if (!f.waiting && !f.transferred && (quiet() || !copy_)) return decide(Held::nothing, Arrives::value);
      return decide(f.waiting ? Held::waiting : held(entity, row, key, f),
                    f.transferred ? Arrives::transferred : Arrives::value);
   }
   Action swept(EntityId entity, std::size_t row, std::string_view key, bool owed) const {
      return decide(held(entity, row, key, {.owed = owed}), Arrives::swept);
   }
   // Nothing unheard: what is held is what is owed. Kept as a flag, since
   // every message of the peer's asks.
   bool quiet() const noexcept { return quiet_; }

   std::size_t entries() const noexcept { return unheard_.entries() + namers_.entries() + again_.size(); }
   void clear() noexcept;

private:
   Held held(EntityId entity, std::size_t row, std::string_view key, Facts const& f) const;
   bool sendsAgain(EntityId entity, std::size_t row, std::string_view key) const {
      return !again_.empty() && again_.count(MemberRef{entity, row, std::string(key)}) != 0;
   }
   void quietIs() noexcept { quiet_ = unheard_.empty() && again_.empty(); }
   // The row under which an announcement is marked: no attribute's.
   static constexpr std::size_t announcement = ~std::size_t{0};
   bool copy_;
   bool quiet_ = true;
   Unheard unheard_;
   Namers namers_;
   // A copy's members that it sends again, until they are written.
   std::unordered_set<MemberRef, MemberRefHash> again_;
};

}  // namespace Zef::NboAttrLog
