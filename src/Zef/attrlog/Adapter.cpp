#include <Zef/attrlog/Adapter.h>

#include <algorithm>
#include <utility>

#include <Zef/attrlog/Session.h>
#include <Zef/attrlog/Table.h>
#include <Zef/type/Text.h>

namespace Zef::NboAttrLog {

namespace {

// A message names, as its target, an entity this end no longer has: the
// peer wrote it before it heard of the deletion. The message is not applied;
// what follows, Races decides (`action`).
// It carries the member's key (empty for a whole attribute), which is gone
// with the row's frame by the time it is caught.
struct TargetGone final : ProtocolException {
   TargetGone(std::string const* key, Races::Action action)
       : ProtocolException("reference to an entity that is gone"),
         key(key ? *key : std::string()),
         action(action) {}
   std::string key;
   Races::Action action;
};

}  // namespace

// While a peer's change is applied: the entity is held (the caller holds the
// adapter), and the next announcement of the attribute named is its own echo.
// The session keeps what is armed; an application inside another (none is
// known) gets its own and gives back the outer one.
class Adapter::Applying {
public:
   Applying(Adapter& a, AttributeId echo) : s_(*a.session_), saved_(s_.echo()), entity_(a.entity_) {
      s_.echo() = Session::Echo{&a, echo, true, 0};
   }
   ~Applying() { s_.echo() = saved_; }
   Applying(Applying const&) = delete;
   Applying& operator=(Applying const&) = delete;
   void expectEcho(AttributeId id) noexcept {
      s_.echo().attribute = id;
      s_.echo().armed = true;
   }

private:
   Session& s_;
   Session::Echo saved_;
   Ptr<Entity> entity_;
};

// The sending side as the rows see it. Orphans that a reference needs are
// written to `before`, which goes out ahead of the message.
class Adapter::Send final : public Sender {
public:
   // Orphans that the message's references announce go to `before`. The
   // message writes the attribute of `row` (`key` empty) or its member of `key`.
   Send(Adapter& a, Writer& w, std::vector<char>& before, std::size_t row, std::string_view key)
       : Sender(w), a_(a), s_(*a.session_), before_(before), row_(row), key_(key) {}

   std::optional<EntityId> reference(Entity const* target) override { return name(target, nullptr); }
   // A constructor argument goes as the peer knows it, since the level that
   // would go out anew may be the child itself, which goes only after it.
   std::optional<EntityId> argument(Entity const* target, Entity const& child) override {
      return name(target, &child);
   }

   // The id the peer knows the target by, or nothing while it waits to be
   // announced: where the target stands decides (Races::namings). An entity
   // keeps the id it has while the peer may hold it, wherever it stands here.
   std::optional<EntityId> name(Entity const* target, Entity const* childOf) {
      for (;;) {
         Where const w = where(target, childOf);
         switch (Races::naming(w.target)) {
            case Races::Naming::noId:
               return EntityId{0};
            case Races::Naming::sendId:
               // The session records what names the peer's entities.
               if (!w.known->assignedHere_)
                  s_.named(w.known->id_, MemberRef{a_.id_, row_, std::string(key_)});
               return w.known->id_;
            case Races::Naming::waitAnew:
            case Races::Naming::waitMember:
               w.up.nearest->owe(w.up.row, w.up.key);
               return std::nullopt;
            case Races::Naming::announceTop:
               announceTop(w.up);
               continue;
            case Races::Naming::announce:
               return s_.announceOrphan(const_cast<Entity&>(*target), before_);
         }
      }
   }

private:
   struct Where {
      Races::Target target;
      Adapter* known = nullptr;
      Session::Ancestry up;
   };

   Where where(Entity const* target, Entity const* childOf) {
      using T = Races::Target;
      if (!target || (childOf && s_.reachesOnlyAfter(*target, *childOf))) return {T::none, nullptr, {}};
      if (!childOf) {
         if (Entity const* anew = levelAnew(*target)) {
            Session::Ancestry up = s_.ancestry(*anew);
            if (leadsDown(up)) return {T::chainAnew, nullptr, std::move(up)};
         }
      }
      if (Adapter* known = s_.bindings().of(*target); known && known->retired_)
         return {T::deadThere, nullptr, {}};
      if (Adapter* known = s_.bindings().of(*target); known && known->known()) return {T::known, known, {}};
      Session::Ancestry up = s_.ancestry(*target);
      if (leadsDown(up)) return {T::belowKnown, nullptr, std::move(up)};
      bool const below =
          up.top && up.top != target && Session::sendableAlone(*up.top) && s_.bindings().of(*up.top) != &a_;
      return {below ? T::belowUnknown : T::alone, nullptr, std::move(up)};
   }

   // Whether the nearest ancestor the peer knows leads it down to the target
   // by a member. Through a level the peer reported dead, that member goes
   // only if it goes anyway (a change of this end's, or a first copy; not
   // the restating of a collection owed whole past its bound): owing it for
   // the reference alone would send what this end holds there as its write.
   // Otherwise the dead level is the topmost to go out, as this end's own.
   static bool leadsDown(Session::Ancestry& up) {
      if (!up.nearest) return false;
      if (!up.dead || up.nearest->sendsAnyway(up.row, up.key)) return true;
      up.nearest = nullptr;
      up.top = up.dead;
      return false;
   }

   // The topmost level on the target's way up that the peer knows as the
   // member of a parent id that is no longer its parent's (this end announced
   // the parent anew, or is to): it goes out anew too, under a new id, once
   // that parent sends its member (child()). Until then a reference would
   // name an old id, which the peer holds for an entity that is no longer
   // the one in this place.
   Entity const* levelAnew(Entity const& target) {
      Entity const* anew = nullptr;
      Ptr<Entity> step(const_cast<Entity*>(&target));
      for (Ptr<Entity> up = step->parent(); up; step = up, up = up->parent()) {
         StreamTable const* table = StreamTable::of(*up);
         int const row = table ? table->index(step->parentAttrId()) : -1;
         std::string key;
         if (row < 0 || !table->rows()[static_cast<std::size_t>(row)]->holds(*up, *step, key)) break;
         Adapter const* level = s_.bindings().of(*step);
         if (!level || !level->known() || level->parentId_ == 0) continue;
         Adapter const* parent = s_.bindings().of(*up);
         if (!parent || !parent->known() || (parent->assignedHere_ && parent->id_ != level->parentId_))
            anew = step.ptr();
      }
      return anew;
   }

   // The peer must not hold the target twice, alone and as a member of the
   // topmost entity above it: that goes first, and the target then as its
   // member. One that only the link holds goes, and the target with it
   // leaves it.
   void announceTop(Session::Ancestry const& up) {
      Ptr<Entity> top(up.top);
      if (top->references() > 1 || up.top == up.dead) s_.announceOrphan(*top, before_);
   }

public:
   EntityId child(Entity& child, EntityId& replaces) override {
      // A member known under another parent id stands elsewhere at the peer:
      // its parent left this end's tree and went out again under a new id.
      // It goes out anew too, naming the id it replaces, so that the peer
      // puts its copy in this place; an id of this end is reported dead after
      // the message, for a peer that does not read that id.
      if (Adapter* known = s_.bindings().of(child); known && known->parentId_ && known->parentId_ != a_.id_) {
         EntityId const old = known->known() ? known->id_ : 0;
         bool const gave = old != 0 && known->assignedHere_;
         s_.unbind(*known);
         replaces = old;
         // While a message is written, frames follow the frame that holds it.
         if (gave) writeDeath(s_.output().frames(), old);
      }
      Ptr<Adapter> a = s_.liveAdapterIs(child);
      // The peer's references to its old id, written before it hears, name it.
      if (replaces != 0 && !s_.bindings().assignedHere(replaces)) s_.bindings().renamed(replaces, a->id_);
      a->apart_ = false;
      if (!a->announced_) {
         a->replacing_ = replaces != 0;
         s_.announcedChild(a->id_);
         s_.announce(*a);
      }
      a->parentId_ = a_.id_;
      return a->id_;
   }

private:
   Adapter& a_;
   Session& s_;
   std::vector<char>& before_;
   std::size_t row_;
   std::string_view key_;
};

// The receiving side as the rows see it.
class Adapter::Receive final : public Receiver {
public:
   Receive(Adapter& a, Reader& r, std::size_t row) : Receiver(r), a_(a), s_(*a.session_), row_(row) {}

   Ptr<Entity> entity(EntityId id) override {
      if (id == 0) return nullptr;
      Adapter* bound = s_.bindings().current(id);
      if (!bound && s_.bindings().gone(id)) {
         bool const own = s_.bindings().assignedHere(id);
         throw TargetGone(
             key_, Races::decide(Races::Held::nothing, own ? Races::Arrives::ownDead : Races::Arrives::gone));
      }
      if (!bound) {
         throw ProtocolException(String8("reference to an entity id that names nothing: ") +
                                 valueToStrep(static_cast<unsigned long long>(id)) + " in " +
                                 a_.table_.rows()[row_]->name());
      }
      return Ptr<Entity>(bound->entity_);
   }
   Ptr<Entity> argument(EntityId id) override {
      if (id != 0 && !s_.bindings().current(id) && s_.bindings().gone(id)) {
         argumentsGone_ = true;
         return nullptr;
      }
      return entity(id);
   }
   bool argumentsGone() const noexcept override { return argumentsGone_; }
   bool replaced(Entity& child, EntityId id) override {
      Adapter const* known = s_.bindings().of(child);
      return known && (known->id_ != id || known->retired_);
   }
   void checkChild(EntityId id, Entity const* existing) override {
      // An id bound to an entity that has left this end's tree, or one this
      // end gave and has let go since: the peer sent the member before it
      // heard of the removal or the death.
      Adapter const* bound = s_.bindings().at(id);
      bool const gone = bound ? bound->entity() != existing && !s_.ancestry(*bound->entity()).rooted
                              : s_.bindings().assignedHere(id) && s_.bindings().gone(id);
      if (gone) throw TargetGone(key_, Races::decide(Races::Held::nothing, Races::Arrives::gone));
      s_.bindings().check(id, existing);
   }
   void expectChild(EntityId id) override { s_.echo().child = id; }
   void bind(Entity& child, EntityId id) override {
      // The echo of the member that made the child has bound it already.
      bool const made = s_.echo().child == 0;
      s_.echo().child = 0;
      s_.bindReceived(child, id, made);
      if (Adapter* bound = s_.bindings().at(id)) {
         bound->parentId_ = a_.id_;
         // Named by its parent now: a hold of its own is no longer needed.
         bound->apart_ = false;
         if (bound->holds_ && child.references() > 1) bound->dropHold(&s_);
      }
   }
   Entity* held(EntityId id, EntityId replaces, Entity const& owner) override {
      Adapter const* a = s_.bindings().at(id);
      if (a ? !a->apart_ : replaces == 0 || !(a = s_.bindings().at(replaces))) return nullptr;
      Entity* const e = a->entity();
      Ptr<Entity> const parent = e->parent();
      if (s_.isRoot(*e) || (parent && parent.ptr() != &owner)) return nullptr;
      // Never stored below itself.
      for (Ptr<Entity> up(const_cast<Entity*>(&owner)); up; up = up->parent())
         if (up.ptr() == e) return nullptr;
      return e;
   }
   bool makesPassedOver(EntityId id, bool held) override {
      // Bound already, what names it applies; an id of this end's that is not
      // bound names an entity this end let go. An entity this end holds
      // already adds nothing to what the peer makes it keep.
      if (id == 0 || s_.bindings().at(id) || s_.bindings().assignedHere(id)) return false;
      s_.bindings().check(id, nullptr);
      return held || s_.roomForUnnamed();
   }
   void bindPassedOver(Entity& child, EntityId id) override {
      s_.bindReceived(child, id, true);
      if (Adapter* bound = s_.bindings().at(id)) {
         bound->parentId_ = a_.id_;
         bound->apart_ = !child.parent();
      }
   }
   void rearm() override { s_.echo().armed = true; }
   bool member(std::string const& key, bool present) override {
      key_ = &key;
      return a_.sawMember(row_, key, present);
   }

private:
   std::string const* key_ = nullptr;  // the member being applied, while it is
   bool argumentsGone_ = false;
   Adapter& a_;
   Session& s_;
   std::size_t row_;
};

// Defined here, where each change asks it.
bool Session::runnable(Adapter const& a) const noexcept { return runnable() && !a.arriving() && mayWrite(); }

// ---- Life on the session ---------------------------------------------------------

Adapter::Adapter(Session& s, Entity& e, EntityId id, bool assignedHere, StreamTable const& table)
    : assignedHere_(assignedHere), session_(&s), entity_(&e), id_(id), table_(table) {
   zefHearsAttributesIs(true);
   isRegisteredNotifieeIs(true);
   notifierIs(Ptr<PtrInterface const>(&e));
   isWeakReferenceIs(true);
}

Adapter::~Adapter() { detach(); }

// What is owed goes too: a walk must not outlive the entity it walks.
void Adapter::detach() noexcept {
   if (zefNotifier()) notifierIs(nullptr);
   Session* const s = std::exchange(session_, nullptr);
   owed_ = nullptr;
   incoming_ = nullptr;
   dropHold(s);
}

void Adapter::dropHold(Session* s) noexcept {
   if (!holds_) return;
   holds_ = false;
   if (s) s->forgetUnnamed(*this);
   Ptr<Entity> const last(entity_);  // releases the entity, if this was its holder, as it goes
   entity_->referencesDec();
}

bool Adapter::dropFirstCopy() noexcept {
   if (!owed_ || !owed_->firstCopy) return false;
   owed_->firstCopy = false;
   return true;
}

Owed& Adapter::owed() {
   if (!owed_) owed_ = std::make_unique<Owed>(table_.rows().size());
   return *owed_;
}

void Adapter::dropOwedIfEmpty() noexcept {
   if (!owed_ || !owed_->empty()) return;
   bool const first = dropFirstCopy();
   owed_.reset();
   if (first && session_) session_->firstCopyDone();
}

Incoming& Adapter::incoming() {
   if (!incoming_) incoming_ = std::make_unique<Incoming>();
   return *incoming_;
}

void Adapter::dropIncomingIfEmpty() noexcept {
   if (incoming_ && incoming_->empty()) incoming_.reset();
}

void Adapter::dying() {
   Session* s = session_;
   if (!s) return;
   // The peer's entity, which nothing here names any more: kept for the peer.
   if (!assignedHere_ && !retired_ && !s->closed()) return s->holdUnnamed(*this);
   // Another link's copy of its peer's entity lives on: that link's adapter
   // holds it when it hears, so it is not dead here either.
   if (keptByAnotherLink()) return;
   Ptr<Adapter> hold(this);
   if (known() && assignedHere_ && !s->closed()) writeDeath(s->output().frames(), id_);
   s->unbind(*this);
}

bool Adapter::keptByAnotherLink() const noexcept {
   bool kept = false;
   entity_->forEachReactor([&](PtrInterface::NotifieeConst& r) {
      if (&r == this || !r.isStreamAdapter()) return;
      auto const& other = static_cast<Adapter const&>(r);
      if (Session const* s = other.session_; s && !s->closed() && !other.assignedHere_ && !other.retired_)
         kept = true;
   });
   return kept;
}

// ---- Recording what is owed ------------------------------------------------------

void Adapter::oweFirstCopy() {
   owed().everything();
   if (!owed_->firstCopy && session_) {
      owed_->firstCopy = true;
      session_->firstCopyOwed();
   }
   if (session_) session_->queue(*this);
}

void Adapter::oweAgainInFirstCopy(std::uint64_t rows) {
   Owed& o = owed();
   for (std::size_t i = 0; i < table_.rows().size(); ++i)
      if (rows & (std::uint64_t{1} << i)) o.state(i);
   if (!o.firstCopy && session_) {
      o.firstCopy = true;
      session_->firstCopyOwed();
   }
   if (session_) session_->queue(*this);
}

void Adapter::oweTextsAndCollections() {
   Owed& o = owed();
   for (std::size_t i = 0; i < table_.rows().size(); ++i) {
      Row const& r = *table_.rows()[i];
      if (Races::boundChildOwes(r.collection() || r.text(*entity_), r.empty(*entity_))) o.state(i);
   }
   if (session_) session_->queue(*this);
}

void Adapter::owe(std::size_t row, std::string key) {
   if (session_ && !session_->mayWrite()) return;
   Row const& r = *table_.rows()[row];
   if (key.empty()) {
      owed().attribute(row);
   } else {
      bool const overflows = owed().member(row, std::move(key), 2 * r.members(*entity_) + owedKeySlack,
                                           [&](std::string const& k) { return r.hasMember(*entity_, k); });
      if (overflows) {
         for (auto members = r.cursor(*entity_); auto k = members->next();) owed_->held(row, *k, true);
         // What this end sent that the peer has not been heard to begin, it may hold.
         if (session_)
            for (std::string const& k : session_->races().unheardMembers(id_, row)) owed_->held(row, k, true);
      }
   }
   if (session_) session_->queue(*this);
}

void Adapter::retryWaiting() {
   if (owed_) owed_->retryWaiting();
}

// A record of a transfer of this end's goes once no transfer of the copy's
// can cross it: the copy was heard to have begun it, and no transfer of the
// copy's that began before that is under way.
bool Adapter::keepsSent() {
   if (!owed_ || !owed_->keepsSent() || !session_) return false;
   owed_->dropSent([&](std::size_t row) {
      return !session_->stale(id_, row) && !(incoming_ && incoming_->ownWasUnread(row));
   });
   bool const keeps = owed_->keepsSent();
   dropOwedIfEmpty();
   return keeps;
}

void Adapter::changed(AttributeId id, void const* key) {
   if (!session_ || retired_) return;
   int const index = table_.index(id);
   if (index < 0) return;
   auto const row = static_cast<std::size_t>(index);
   if (Session::Echo& echo = session_->echo(); echo.armed && echo.adapter == this && echo.attribute == id) {
      echo.armed = false;  // the echo of a change this adapter applied
      heardEcho(row, key);
      return;
   }
   Session& s = *session_;
   if (!s.mayWrite()) return;
   written_ = true;
   // The announcement's snapshot holds this adapter while it hears.
   try {
      Row const& r = *table_.rows()[row];
      bool const member = r.collection() && key;
      // The key's bytes; a key longer than the protocol allows is refused here.
      std::string k = member ? r.keyOf(key) : std::string();
      if (member && incoming_) incoming_->keep(row, k);
      // A new value of a text half sent, or the removal of its member, replaces it.
      if (owed_ && owed_->parkedAt(row, k)) dropParked();
      if (!owed_ && !queued && announced_ && s.runnable(*this) && s.hasRoom() &&
          (member || !r.collection())) {
         Sent const sent = member ? sendMember(row, k, true) : sendWhole(row, true);
         s.output().close();
         if (sent == Sent::sent) return;
      }
      owe(row, std::move(k));
   } catch (std::exception const& e) {
      s.fail(e.what());
   }
}

// The announcement of a change this adapter applied. A child that it made is
// bound now, before any other reactor hears of it, so that their changes to
// the child are owed to the peer like any other.
void Adapter::heardEcho(std::size_t row, void const* key) {
   if (!session_ || !session_->echo().child) return;
   EntityId const id = std::exchange(session_->echo().child, 0);
   try {
      if (Entity* child = table_.rows()[row]->child(*entity_, key)) session_->bindReceived(*child, id, true);
   } catch (std::exception const& e) {
      session_->fail(e.what());
   }
}

// ---- Receiving ---------------------------------------------------------------------

// The peer's value replaces what this end owed of it: a change not sent yet
// is dropped rather than sent after the peer's.
void Adapter::settleOwed(std::size_t row, std::string const* key) {
   // A reference may wait for this member to announce its target.
   if (session_) session_->wake();
   if (owed_->parked && owed_->parked->row == row && (!key || owed_->parked->key == *key)) dropParked();
   if (key) {
      owed_->settledMember(row, *key);
   } else {
      owed_->settled(row);
   }
   dropOwedIfEmpty();
}

// A member the owner wrote before it began this copy's later write of it is
// stale: the owner applies that write after it, so the copy keeps its own.
// A member of the copy's transfer that the owner wrote after what the copy
// had heard is the copy's state from before: the owner keeps its own and
// sends it again, to arrive after what the copy had sent.
bool Adapter::sawMember(std::size_t row, std::string const& key, bool present) {
   // Nothing owed here and nothing unheard: the peer's member applies, in a
   // transfer or not (most members of a first copy).
   if (owed_ || !session_->races().quiet() || (incoming_ && incoming_->ownWasUnread(row))) {
      if (!peerApplies(row, key, present)) return false;
   }
   settled(row, &key);
   if (owed_) owed_->held(row, key, present);
   if (incoming_) incoming_->member(row, key, present);
   return true;
}

// Whether the peer's member applies over what this end holds of it; when it
// does not, this end keeps its own and, where the race says so, sends it again.
bool Adapter::peerApplies(std::size_t row, std::string const& key, bool present) {
   Races::Facts f{.waiting = waits(row, &key), .transferred = incoming_ && incoming_->transferring(row)};
   if (f.transferred) {
      bool const lacks = present && !table_.rows()[row]->hasMember(*entity_, key);
      f.owed = owed_ && owed_->owesMember(row, key);
      f.removed = lacks && owed_ && owed_->removed(row, key);
      // At an owner, a member of the copy's transfer that it lacks may be one
      // its own transfer removed: only one that the copy may hold from the
      // owner (Owed::sentRemoved). A member the copy added, or added again
      // once the owner had applied its removal, is the copy's write.
      if (lacks && (!owed_ || owed_->sentRemoved(row, key)))
         f.lacks = incoming_->ownWasUnread(row) ? Races::Lacks::unreadAtBegin : Races::Lacks::yes;
   }
   switch (session_->races().value(id_, row, key, f)) {
      case Races::Action::answer:
         owe(row, key);
         // The peer holds the member. One this end lacks stays removed against
         // the peer's later transfers too, while the collection is owed whole
         // past its bound and the removal waits for this end's own transfer.
         if (present && owed_) owed_->held(row, key, true);
         [[fallthrough]];
      case Races::Action::passOver:
         if (incoming_) incoming_->keep(row, key);  // the peer applies this end's value after it
         return false;
      default:
         return true;
   }
}

void Adapter::apply(std::size_t row, AttributeId id, Reader& r) {
   Row const& rw = *table_.rows()[row];
   Receive receive(*this, r, row);
   if (!rw.collection()) {
      // Passed over: a child that the value announces is still made apart.
      if (session_->races().value(id_, row, {}, {.waiting = waits(row, nullptr)}) == Races::Action::passOver)
         return rw.passOver(*entity_, id, receive);
      settled(row, nullptr);
   }
   Applying applying(*this, rw.id());
   try {
      rw.apply(*entity_, id, receive);
   } catch (TargetGone const& gone) {
      // A copy of a read-only tree passes it over: it writes nothing back.
      if (gone.action == Races::Action::answer && session_->mayWrite()) owe(row, gone.key);
   }
}

void Adapter::piece(std::size_t row, std::string_view key, std::uint32_t total, std::uint32_t offset,
                    std::string_view bytes) {
   std::optional<Incoming::Text> done;
   try {
      done = incoming().piece(row, key, total, offset, bytes);
   } catch (...) {
      dropIncomingIfEmpty();
      throw;
   }
   dropIncomingIfEmpty();
   if (!done) return;
   Row const& rw = *table_.rows()[row];
   if (done->key.empty()) {
      if (session_->races().value(id_, row, {}, {.waiting = waits(row, nullptr)}) == Races::Action::passOver)
         return;
      settled(row, nullptr);
      Applying applying(*this, rw.id());
      rw.applyText(*entity_, std::move(done->value));
   } else {
      if (!sawMember(row, done->key, true)) return;
      Applying applying(*this, rw.id());
      rw.applyMemberPieces(*entity_, done->key, std::move(done->value));
   }
}

// What this end wrote that the owner had not heard when it wrote its begin
// reaches the owner after the begin, and the owner keeps it: the sweep at the
// end keeps it too, and keeps everything while this end's own transfer of
// the collection is unheard. Its heard frames during the transfer would
// clear those marks before the end arrives, so they are taken now.
// At the owner, the marks are its own writes that the copy had not heard when
// it began: the copy's transfer leaves them out or holds what it had before,
// so the owner keeps them and sends them again. Its own transfer of the
// collection unread then was passed over at the copy, removals and all: each
// member it removed comes back in the copy's transfer, and is answered as it
// arrives (peerApplies), however much the copy is heard to have begun by then.
// A member the owner holds that the copy's transfer leaves out is swept by the
// marks of the owner's own writes of it alone.
void Adapter::beginTransfer(std::size_t row) {
   Incoming& in = incoming();
   in.begin(row);
   if (!session_->races().anyUnheard()) return;
   bool const answers = session_->side() == Session::Side::owner;
   if (session_->stale(id_, row)) {
      if (!answers) return in.keepAll(row);
      in.ownTransferUnread(row);
   }
   for (std::string& key : session_->races().unheardMembers(id_, row)) {
      in.keep(row, key);
      if (answers) owe(row, std::move(key));
   }
}

void Adapter::endTransfer(std::size_t row) {
   if (!incoming_) return;
   std::optional<Incoming::Seen> const seen = incoming_->end(row);
   // This end's own transfer of the collection, if owed, waited for the
   // peer's to end (Owed::firstWhole): it may start now.
   if (owed_ && owed_->owesWhole(row)) session_->queue(*this);
   dropIncomingIfEmpty();
   // The record of this end's own transfer, which this one crossed, may go.
   if (owed_ && owed_->keepsSent()) keepsSent();
   if (seen) sweepUnseen(row, *seen);
}

// What the end of the peer's transfer does to the members it left out.
void Adapter::sweepUnseen(std::size_t row, Incoming::Seen const& seen) {
   // A member that this end changed and still owes the peer stays, and its
   // change travels; so does every member of a collection owed whole. A
   // transfer the owner wrote before it began this copy's own transfer of the
   // collection removes nothing, and no member is removed that the owner has
   // not been heard to have begun. A member that this end's own walk of the
   // collection wrote during the transfer is kept as written; one it has not
   // reached yet goes, and the walk passes it by.
   // A collection owed whole keeps every member, unless it owes it past its
   // bound: then it keeps the members it owes, its changes going ahead.
   Races& races = session_->races();
   bool const keepsAll = owed_ && owed_->owesWhole(row) && !owed_->overflowed(row);
   if (races.swept(id_, row, {}, keepsAll) == Races::Action::keep) return;
   Row const& rw = *table_.rows()[row];
   Applying applying(*this, rw.id());
   std::vector<std::string> gone;
   for (auto members = rw.cursor(*entity_); auto k = members->next();) {
      if (seen.contains(*k)) continue;
      switch (races.swept(id_, row, *k, owed_ && owed_->owesMember(row, *k))) {
         case Races::Action::apply:
            gone.push_back(std::move(*k));
            break;
         case Races::Action::answer:
            owe(row, std::move(*k));
            break;
         default:
            break;
      }
   }
   // Each removal is the peer's state: its announcement is its own echo, and
   // a reactor's follow-up change is sent.
   for (std::string const& k : gone) {
      settled(row, &k);
      if (owed_) owed_->held(row, k, false);
      applying.expectEcho(rw.id());
      rw.removeMember(*entity_, k);
   }
}

// ---- Sending -------------------------------------------------------------------

bool Adapter::run() {
   if (!session_) return true;
   Ptr<Adapter> hold(this);
   Ptr<Entity> holdEntity(entity_);
   while (session_ && owed_ && owed_->hasWork(peerTransfers())) {
      if (!session_->hasRoom()) {
         session_->output().close();
         return false;
      }
      step();
   }
   if (session_) session_->output().close();
   // A first copy is sent once what is left of it waits for a reference: that
   // goes later as a change, and the peer need not wait for it to sync.
   if (owed_ && owed_->firstCopy && owed_->waits() && !owed_->hasWork() && dropFirstCopy() && session_)
      session_->firstCopyDone();
   dropOwedIfEmpty();
   return true;
}

// One thing owed, in id order: the rest of a long text, a step of the
// transfer being walked, a whole attribute, a member, or an end marker.
void Adapter::step() {
   Owed& o = *owed_;
   if (o.parked) {
      sendPieces();
      return;
   }
   if (o.walk) {
      walkStep(*o.walk);
      return;
   }
   std::size_t const rows = table_.rows().size();
   std::size_t const whole = o.firstWhole(peerTransfers());
   std::size_t const member = o.firstMemberRow();
   // A collection owed whole past its bound sends the members it changed
   // ahead of its transfer.
   if (whole < rows && (whole < member || (whole == member && !o.overflowed(whole)))) {
      startWhole(whole);
   } else if (member < rows) {
      sendOwedMember(member, *o.takeMember(member));
   } else if (std::optional<std::size_t> end = o.takeReadyEnd()) {
      session_->output().marker(Kind::end, id_, table_.rows()[*end]->id());
   }
}

// Sends the whole attribute of `row`, or starts its transfer. Empty rows of a
// first copy that need not travel are passed over here, in one go.
void Adapter::startWhole(std::size_t row) {
   row = passOverEmpty(row);
   if (row >= table_.rows().size() || row > owed_->firstMemberRow()) return;
   bool const overflowed = owed_->overflowed(row);
   owed_->takeWhole(row);
   Row const& r = *table_.rows()[row];
   if (!r.collection()) {
      if (sendWhole(row, false) == Sent::waiting && owed_) owed_->waitWhole(row);
      return;
   }
   session_->output().marker(Kind::begin, id_, r.id());
   session_->beganTransfer(id_, row);  // the peer sweeps what the transfer leaves out
   // An owner's transfer past the bound keeps the record of what the copy
   // may hold from it for as long as a transfer of the copy's may cross it:
   // until the copy is heard to have begun it.
   if (overflowed) {
      bool const keep = session_->side() == Session::Side::owner && session_->stale(id_, row);
      owed_->keepSent(row, keep);
      if (keep) session_->keepsSent(*this);
   }
   owed_->walk = Owed::Walk{row, r.cursor(*entity_), overflowed};
}

// Passes over the empty rows of a first copy, from `row` on in id order, up
// to the first row that goes (answered) or the first with owed members. A
// peer that mounted a new copy makes each entity anew: its texts start empty
// and its collections with no member. Until its greeting says so, the peer
// is taken to be new; what is left out meanwhile goes after all if it is not.
std::size_t Adapter::passOverEmpty(std::size_t row) {
   std::vector<Row const*> const& rows = table_.rows();
   if (!owed_->ofFirstCopy(row) || !rows[row]->empty(*entity_)) return row;
   Session& s = *session_;
   if (replacing_ || !(s.peerFresh() || !s.greeted() || madeAnew_)) return row;
   std::uint64_t const held = peerTransfers();
   std::size_t const member = owed_->firstMemberRow();
   std::uint64_t passed = 0;
   do {
      owed_->passOver(row);
      passed |= std::uint64_t{1} << row;
      row = owed_->firstWhole(held);
   } while (row < rows.size() && row <= member && owed_->ofFirstCopy(row) && rows[row]->empty(*entity_));
   if (!s.greeted() && !madeAnew_) s.leftOutUngreeted(*this, passed);
   return row;
}

void Adapter::walkStep(Owed::Walk& walk) {
   std::size_t const row = walk.row;
   Row const& r = *table_.rows()[row];
   if (std::optional<std::string> key = walk.members->next()) {
      bool const restated = walk.restates && !owed_->owesMember(row, *key);
      owed_->forgetMember(row, *key);
      // The copy's transfer of the collection, begun before the copy heard
      // this one, crosses it: the copy passes this one over and its end
      // removes nothing there, so what it restates serves nothing, and would
      // put back, after the copy has heard its own begin, what the copy
      // removed and its transfer leaves out.
      if (restated && session_->side() == Session::Side::owner && incoming_ && incoming_->transferring(row))
         return;
      sendOwedMember(row, std::move(*key), restated);  // may end the walk: `walk` is not used after
      return;
   }
   // Members changed behind the bookmark go out before the end marker.
   if (std::optional<std::string> key = owed_->takeMember(row)) {
      sendOwedMember(row, std::move(*key));
      return;
   }
   // A member counts as sent only once written: while one waits for a
   // reference, the end marker, which removes what was not sent, waits too.
   owed_->walk.reset();
   if (owed_->hasWaitingMembers(row)) {
      owed_->endWhenWritten(row);
   } else {
      session_->output().marker(Kind::end, id_, r.id());
   }
}

void Adapter::sendOwedMember(std::size_t row, std::string key, bool restated) {
   if (sendMember(row, key, false, restated) == Sent::waiting && owed_)
      owed_->waitMember(row, std::move(key));
}

// One attribute message written by `write`, in the entity's open attribute
// frame. Orphans that its references announce go out ahead of that frame,
// whether or not the message itself was written.
template <class F>
Adapter::Sent Adapter::framed(std::size_t row, std::string_view key, F&& write) {
   Output& out = session_->output();
   std::vector<char> before;
   bool written = false;
   try {
      Send send(*this, out.message(id_), before, row, key);
      written = write(send);
   } catch (...) {
      out.endMessage(false);
      throw;
   }
   out.endMessage(written);
   out.ahead(before);
   return written ? Sent::sent : Sent::waiting;
}

Adapter::Sent Adapter::sendWhole(std::size_t row, bool immediate) {
   Row const& r = *table_.rows()[row];
   if (String8 const* text = r.text(*entity_); text && text->length() > pieceFor(0)) {
      if (immediate) return Sent::deferred;
      park(row, std::string(), *text);
      return Sent::sent;
   }
   Sent const sent = framed(row, {}, [&](Send& send) { return r.write(*entity_, send); });
   if (sent == Sent::sent && session_) session_->wrote(id_, row);
   return sent;
}

Adapter::Sent Adapter::sendMember(std::size_t row, std::string const& key, bool immediate, bool restated) {
   Row const& r = *table_.rows()[row];
   if (std::optional<String8> pieces = r.pieced() ? r.memberPieces(*entity_, key) : std::nullopt) {
      if (immediate) return Sent::deferred;
      park(row, key, *pieces, restated);
      return Sent::sent;
   }
   Sent const sent = framed(row, key, [&](Send& send) { return r.writeMember(*entity_, key, send); });
   if (sent == Sent::sent && session_) wroteMember(row, key, restated);
   return sent;
}

// A member written while the peer's transfer of its collection is under way
// reaches the peer after the peer's begin: the sweep at the end keeps it.
// An owner's member that its transfer restates is no write of its own: the
// copy's transfer may leave it out (the copy removed it) or hold another
// value, and the copy's state applies, as it would have before the restating.
void Adapter::wroteMember(std::size_t row, std::string const& key, bool restated) {
   // The peer may hold the member from now on, whatever this end does to it.
   if (owed_) owed_->held(row, key, true);
   if (restated && session_->side() == Session::Side::owner) return;
   session_->wrote(id_, row, key);
   if (incoming_) incoming_->keep(row, key);
}

// Starts sending a long text in pieces; run() finishes it before anything else.
void Adapter::park(std::size_t row, std::string key, String8 const& text, bool restated) {
   if (text.length() > maxText) throw ProtocolException("a text longer than the protocol allows");
   owed().parked = Owed::Parked{row, std::move(key), text, 0, restated};
   sendPieces();
}

void Adapter::sendPieces() {
   while (session_ && owed_ && owed_->parked && session_->hasRoom()) {
      Owed::Parked& p = *owed_->parked;
      std::uint32_t const total = p.text.length();
      auto const n =
          std::min<std::uint32_t>(static_cast<std::uint32_t>(pieceFor(p.key.size())), total - p.offset);
      FrameWriter f(session_->output().frames(), Kind::piece);
      f.w().u64(id_);
      f.w().i32(table_.rows()[p.row]->id());
      f.w().text(p.key);
      f.w().u32(total);
      f.w().u32(p.offset);
      f.w().text(std::string_view(p.text.data() + p.offset, n));
      f.commit();
      session_->output().countPiece();
      if (p.key.empty()) {
         session_->wrote(id_, p.row);
      } else {
         wroteMember(p.row, p.key, p.restated);
      }
      p.offset += n;
      if (p.offset == total) owed_->parked.reset();
   }
}

// The peer drops what it gathered of the parked text; a new value, if any,
// is sent from its start.
void Adapter::dropParked() {
   if (owed_->parked->offset > 0 && session_) {
      session_->output().marker(Kind::abortText, id_, table_.rows()[owed_->parked->row]->id());
   }
   owed_->parked.reset();
}

}  // namespace Zef::NboAttrLog
