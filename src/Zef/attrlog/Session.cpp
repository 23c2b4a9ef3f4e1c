#include <Zef/attrlog/Session.h>

#include <algorithm>
#include <bit>
#include <new>
#include <unordered_set>
#include <utility>

#include <Zef/attrlog/Adapter.h>
#include <Zef/attrlog/Table.h>
#include <Zef/core/Exception.h>

namespace Zef::NboAttrLog {

ProtocolException::~ProtocolException() = default;

Session::Session(Side side) : side_(side), bindings_(side == Side::owner), races_(side == Side::copy) {}

Session::~Session() {
   closeAsked_ = true;
   active_ = 0;
   finishClose();
}

bool Session::wantsWrite() const noexcept {
   if (closed_) return false;
   return pendingSize() > 0 || (queueHead_ < queue_.size() && runnable() && hasRoom());
}

EntityId Session::entityId(Entity const& e) const {
   Adapter const* a = bindings_.of(e);
   return a && a->known() ? a->id() : 0;
}

std::vector<Ptr<Entity>> Session::entities() const {
   std::vector<Ptr<Entity>> all;
   all.reserve(bindings_.size());
   bindings_.forEach([&](Adapter const* a) { all.emplace_back(a->entity()); });
   return all;
}

Ptr<Adapter> Session::adapterIs(Entity& e, EntityId id, bool here) {
   StreamTable const* table = StreamTable::of(e);
   if (!table) throw ProtocolException("an entity of a type that cannot be sent");
   // Room for the count at the end of the session, made with the first of the peer's entities.
   if (!here && sweep_.nodes.capacity() == 0) sweep_.reserve(sweepRoom);
   Ptr<Adapter> a = create<Adapter>(*this, e, id, here, *table);
   bindings_.add(a);
   if (!here) ++madeByPeer_;
   return a;
}

// The adapter this end announces an entity with: the one it has, unless the
// peer reported that one dead, or a new one with a new id.
Ptr<Adapter> Session::liveAdapterIs(Entity& e) {
   Adapter* known = bindings_.of(e);
   if (known && !known->retired()) return Ptr<Adapter>(known);
   if (known) unbind(*known);
   return adapterIs(e, bindings_.nextId(), true);
}

bool Session::sendableAlone(Entity const& e) {
   StreamTable const* table = StreamTable::of(e);
   return table && table->type() == e.fwkType() && table->makeable();
}

EntityId Session::announceOrphan(Entity& e, std::vector<char>& out) {
   if (!sendableAlone(e)) throw ProtocolException("a reference to an entity that cannot be sent");
   Ptr<Adapter> a = liveAdapterIs(e);
   // The peer makes a new orphan anew, whatever it holds (but for the root,
   // which a copy may take for an earlier one).
   if (!a->known() && &e != root_.ptr()) a->madeAnewIs();
   writeOrphan(out, a->id(), e, *StreamTable::of(e));
   announce(*a);
   return a->id();
}

// The peer has been told of the entity: it owes the peer a first copy, and
// what waited for it may go on.
void Session::announce(Adapter& a) {
   a.announced();
   a.oweFirstCopy();
   wake();
}

// Walks up the chain of stored parents (a made child can be attached without
// being stored) until it reaches this end's root or breaks.
Session::Ancestry Session::ancestry(Entity const& e) const {
   Ancestry found;
   Ptr<Entity> step(const_cast<Entity*>(&e));
   for (;;) {
      if (step.ptr() == root_.ptr()) {
         found.rooted = true;
         break;
      }
      if (!found.nearest) found.top = step.ptr();
      Ptr<Entity> up = step->parent();
      if (!up) break;
      StreamTable const* table = StreamTable::of(*up);
      int const row = table ? table->index(step->parentAttrId()) : -1;
      std::string key;
      if (row < 0 || !table->rows()[static_cast<std::size_t>(row)]->holds(*up, *step, key)) break;
      if (Adapter* a = bindings_.of(*up); !found.nearest && a) {
         if (a->retired()) {
            found.dead = up.ptr();
         } else if (a->known()) {
            found.nearest = a;
            found.row = static_cast<std::size_t>(row);
            found.key = std::move(key);
         }
      }
      step = up;
   }
   if (found.nearest) found.top = nullptr;
   return found;
}

// Each level below what the peer knows is announced by its parent's member,
// which waits for what that member's constructor arguments name: those are
// walked in turn, each entity once.
bool Session::reachesOnlyAfter(Entity const& target, Entity const& child) const {
   std::vector<Entity const*> todo{&target};
   std::unordered_set<Entity const*> seen;
   while (!todo.empty()) {
      Entity const* step = todo.back();
      todo.pop_back();
      if (!seen.insert(step).second) continue;
      for (Ptr<Entity> held;;) {
         if (step == &child) return true;
         if (Adapter const* a = bindings_.of(*step); a && a->known()) break;
         Ptr<Entity> up = step->parent();
         StreamTable const* table = up ? StreamTable::of(*up) : nullptr;
         int const row = table ? table->index(step->parentAttrId()) : -1;
         std::string key;
         if (row < 0 || !table->rows()[static_cast<std::size_t>(row)]->holds(*up, *step, key)) break;
         if (Entity const* made = table->rows()[static_cast<std::size_t>(row)]->madeFor(*up)) {
            todo.push_back(made);
         }
         held = std::move(up);
         step = held.ptr();
      }
   }
   return false;
}

void Session::bindReceived(Entity& child, EntityId id, bool madeByMessage) {
   bindings_.check(id, &child);
   if (bindings_.at(id)) return;  // announced again under the id it has
   std::vector<MemberRef> again;
   // An entity this end made, or wrote into under another id, holds what its
   // program wrote (Races::atDeath).
   bool written = !madeByMessage;
   if (Adapter* old = bindings_.of(child)) {
      written |= old->written();
      // This end's entity, which the peer announced anew as its own: the old
      // id is reported dead, which ends the peer's record of it. The peer's
      // own entity under a new id: its old id is dead there, and a reference
      // of this end's to it that the peer could not have applied goes again.
      if (old->assignedHere() && old->known() && !closed_) writeDeath(out_.frames(), old->id());
      if (!old->assignedHere() && old->known()) namedAtDeath(old->id(), child, again);
      // What this end wrote of it that the peer had not heard holds under the new id.
      races_.renamed(old->id(), id);
      unbind(*old);
   }
   Ptr<Adapter> a = adapterIs(child, id, false);
   if (written) a->writtenIs();
   for (MemberRef const& m : again)
      if (Adapter* referrer = bindings_.at(m.entity)) referrer->owe(m.row, m.key);
   a->announced();
   a->arrivingIs(true);
   // Adapters unbound meanwhile (an orphan and its death, say) leave the list
   // here, so that it stays bounded by the bindings.
   if (arriving_.size() >= 2 * bindings_.size() + 64) {
      std::erase_if(arriving_, [](Ptr<Adapter> const& x) { return !x->session(); });
   }
   arriving_.push_back(a);
   // A fresh copy's peer leaves out what a new entity has anyway; an entity
   // that this end made itself before the peer's arrived may hold more, so
   // it owes what it holds beyond that. The peer's values win where its
   // first copy has them.
   bool const fresh = side_ == Side::copy && !oldRoot_ && access_ == Access::readWrite;
   if (!madeByMessage && fresh) a->oweTextsAndCollections();
   // An entity of this end's that a reference waits for may be known now.
   wake();
}

void Session::unbind(Adapter& a) {
   Ptr<Adapter> hold(&a);
   races_.unbound(a.id());
   if (a.dropFirstCopy()) firstCopyDone();
   bindings_.remove(a);
   a.detach();
   maybeSynced();
   // A reference that waited for a member this adapter owed finds another way.
   wake();
}

void Session::queue(Adapter& a) {
   if (a.queued || !a.session() || a.arriving()) return;
   a.queued = true;
   queue_.push_back(Ptr<Adapter>(&a));
}

void Session::keepsSent(Adapter& a) {
   if (a.inSentList) return;
   a.inSentList = true;
   sentKept_.push_back(Ptr<Adapter>(&a));
}

void Session::sentHeard() {
   std::vector<Ptr<Adapter>> kept = std::move(sentKept_);
   sentKept_.clear();
   for (auto& a : kept) {
      a->inSentList = false;
      if (a->session() == this && a->keepsSent()) keepsSent(*a);
   }
}

// An entity was announced, bound or let go, or a member owed was settled:
// what waited for a reference may go on, or find its target outside the tree.
void Session::wake() {
   ++wakes_;
   std::vector<Ptr<Adapter>> waiting = std::move(waiting_);
   waiting_.clear();
   for (auto& a : waiting) {
      a->inWaitingList = false;
      if (!a->session()) continue;
      a->retryWaiting();
      queue(*a);
   }
}

void Session::leftOutUngreeted(Adapter& a, std::uint64_t rows) {
   if (leftOut_.empty() || leftOut_.back().first.ptr() != &a) leftOut_.emplace_back(Ptr<Adapter>(&a), 0);
   leftOut_.back().second |= rows;
}

void Session::firstCopyOwed() {
   ++owing_;
   syncedOwed_ = true;
}

void Session::firstCopyDone() {
   if (owing_ > 0) --owing_;
   maybeSynced();
}

// Once no first copy is owed, the peer is told: everything announced so far
// has arrived in full.
void Session::maybeSynced() {
   // The owner's first copies are complete only once the copy has said
   // whether what was left out before its greeting must go after all.
   if (!syncedOwed_ || owing_ != 0 || closed_ || closeAsked_ || !root_) return;
   if (side_ == Side::owner && !greeted_) return;
   FrameWriter f(out_.frames(), Kind::synced);
   f.commit();
   syncedOwed_ = false;
   if (side_ == Side::owner) synced_ = true;
}

// The peer's entities have arrived in full: what this end changed in them
// meanwhile may go now.
void Session::peerSynced() {
   if (side_ == Side::copy) synced_ = true;
   std::vector<Ptr<Adapter>> arrived = std::move(arriving_);
   arriving_.clear();
   for (auto& a : arrived) {
      a->arrivingIs(false);
      if (a->session() && (a->hasWork() || a->waits())) queue(*a);
   }
}

void Session::consumed(std::size_t n) noexcept { out_.consumed(n); }

// The peer's entity that `a` names has lost its last name here: it would go
// now, but the peer may name it again until it reports it dead, so the
// adapter holds it, and it counts against maxUnnamedOrphans however it lost
// its names. One that was named again since it was counted is found when the
// count is full; the hold goes then, and its next loss counts it again.
//
// Only what the peer's frames made this end let go counts: an entity that this
// end's own program removed between frames is held until its death notice
// too, but that is the program's doing, bounded by what it removes.
void Session::holdUnnamed(Adapter& a) {
   a.hold();
   if (!applying_) return;
   if (unnamed_.size() >= maxUnnamedOrphans) recountUnnamed();
   if (unnamed_.size() >= maxUnnamedOrphans) {
      // One more than the bound: the session ends, and the count stops here.
      fail("more unnamed orphans than the protocol allows");
      return;
   }
   // Listed first and given its place only then, so that a failure to list
   // it leaves it uncounted; such a failure ends the session, since the
   // bound could no longer be kept.
   try {
      unnamed_.push_back(&a);
   } catch (std::exception const& e) {
      fail(e.what());
      return;
   }
   a.unnamedAtIs(static_cast<std::uint16_t>(unnamed_.size() - 1));
}

bool Session::roomForUnnamed() noexcept {
   if (unnamed_.size() >= maxUnnamedOrphans) recountUnnamed();
   return unnamed_.size() < maxUnnamedOrphans;
}

void Session::forgetUnnamed(Adapter& a) noexcept {
   if (a.unnamedAt() == Adapter::notCounted) return;
   Adapter* const last = unnamed_.back();
   unnamed_[a.unnamedAt()] = last;
   last->unnamedAtIs(a.unnamedAt());
   unnamed_.pop_back();
   a.unnamedAtIs(Adapter::notCounted);
}

// Gives up the hold on every counted entity that something names again.
// Each has another holder, so none goes here.
void Session::recountUnnamed() noexcept {
   for (std::size_t i = unnamed_.size(); i-- > 0;) {
      Adapter& a = *unnamed_[i];
      if (a.entity()->references() > 1) a.dropHold(this);
   }
}

Entity* Session::storingParent(Entity const& e) {
   Entity* const up = e.parent().ptr();  // the parent holds itself: nothing changes while this reads
   StreamTable const* table = up ? StreamTable::of(*up) : nullptr;
   int const row = table ? table->index(e.parentAttrId()) : -1;
   return row >= 0 && table->rows()[static_cast<std::size_t>(row)]->stores(*up, e) ? up : nullptr;
}

// ---- What only the session and the peer's entities keep ---------------------------
//
// Trial deletion over the entities that stand outside this end's tree and what
// they hold: an entity is held from outside when its references outnumber
// those that the others hold on it (and, where it counts, its adapter's);
// whatever such an entity holds is held in turn. The rest only the session
// and each other keep. Only references that the rows and the tables name are
// subtracted, so a holder that neither names (a program's pointer, an
// attribute that does not travel) keeps what it holds.
//
// The walk starts from the top of each chain outside the tree: every entity
// that an adapter names and that has no parent, but the root. Whatever those
// hold, and so on, is outside the tree too, unless a reference leads back
// into it. A count looks once at each entity that an adapter names, and walks
// what stands outside the tree with what it holds; it reads the counts and
// holds nothing.

std::uint32_t Session::Sweep::find(Entity const* e) const noexcept {
   if (slots.empty()) return none;
   std::size_t const mask = slots.size() - 1;
   for (std::size_t i = home(e);; i = (i + 1) & mask) {
      if (slots[i].entity == e) return slots[i].node;
      if (!slots[i].entity) return none;
   }
}

std::size_t Session::Sweep::home(Entity const* e) const noexcept {
   std::uint64_t const h = reinterpret_cast<std::uintptr_t>(e) * 0x9e3779b97f4a7c15ull;
   return static_cast<std::size_t>(h >> (64 - std::countr_zero(slots.size())));
}

// Whether one more entry fits, the slots at most half full; they grow only
// while the sweep may allocate.
bool Session::Sweep::room() {
   if ((entries + 1) * 2 <= slots.size()) return true;
   if (!growable) return false;
   std::vector<Slot> larger(slots.empty() ? 32 : slots.size() * 2);
   std::vector<Slot> old = std::exchange(slots, std::move(larger));
   entries = 0;
   for (Slot const& s : old)
      if (s.entity) remember(s.entity, s.node);
   return true;
}

void Session::Sweep::remember(Entity const* e, std::uint32_t node) noexcept {
   std::size_t const mask = slots.size() - 1;
   std::size_t i = home(e);
   while (slots[i].entity) i = (i + 1) & mask;
   slots[i] = Slot{e, node};
   ++entries;
}

// A node for `e`, or none when there is no room for it: it is then taken as
// held from outside, and so is what it holds.
std::uint32_t Session::Sweep::add(Entity* e) {
   if (nodes.size() == nodes.capacity() && !growable) return none;
   if (!room()) return none;
   nodes.push_back(Node{e, 0, false, false});
   live.reserve(nodes.capacity());  // a node is made live once at most
   auto const n = static_cast<std::uint32_t>(nodes.size() - 1);
   remember(e, n);
   return n;
}

// An entity found in the tree, so that it is not walked up again.
void Session::Sweep::inTree(Entity const* e) {
   if (room()) remember(e, rooted);
}

void Session::Sweep::clear() noexcept {
   nodes.clear();
   live.clear();
   std::fill(slots.begin(), slots.end(), Slot{});
   entries = 0;
}

void Session::Sweep::reserve(std::size_t n) {
   nodes.reserve(n);
   live.reserve(nodes.capacity());
   std::size_t slotsFor = 32;
   while (slotsFor < 4 * n) slotsFor *= 2;
   if (slots.size() < slotsFor) slots.assign(slotsFor, Slot{});  // empty between sweeps
}

// Whether `e` stands outside this end's tree: its chain of stored parents
// ends elsewhere than at the root. A chain longer than `deepest` is taken as
// outside: counting an entity of the tree with what it holds costs time, but
// finds all of it held, whereas one taken for the tree would hide what
// stands below it.
bool Session::outsideTree(Entity const& e) const {
   constexpr int deepest = 1024;
   Entity const* step = &e;
   for (int level = 0; level < deepest; ++level) {
      if (step == root_.ptr()) return false;
      step = storingParent(*step);
      if (!step) return true;
   }
   return true;
}

// Calls `f` with every entity that `e` holds counted: what its rows name, and
// the entity it was made for.
template <class F>
void Session::eachHeld(Entity& e, F&& f) {
   struct Visit final : Holding {
      F& f;
      explicit Visit(F& f) : f(f) {}
      void operator()(Entity* held) override { f(held); }
   } visit(f);
   StreamTable const* table = StreamTable::of(e);
   if (!table) return;
   for (Row const* row : table->rows()) row->held(e, visit);
   if (Entity* made = table->madeFor(e)) f(made);
}

// The peer skipped every message for the dead entity that it had not begun
// when it wrote the notice: a child of this end's that one of them announced
// was never made there, nor anything that the child's own first copy
// announced in turn. Each such child is no longer taken as known: a
// reference to it, or to what stands below it, finds it as it would an
// entity the peer never heard of, and it goes out again, whole, as this
// end's own. A child the peer made while the entity lived is held there for
// this end, and keeps its id.
void Session::announcedAtDeath(Adapter& dead) {
   std::vector<std::pair<Ptr<Entity>, EntityId>> todo{{Ptr<Entity>(dead.entity()), dead.id()}};
   std::vector<Ptr<Adapter>> unmade;
   while (!todo.empty()) {
      Ptr<Entity> const parent = std::move(todo.back().first);
      EntityId const parentId = todo.back().second;
      todo.pop_back();
      eachHeld(*parent, [&](Entity* child) {
         if (child->parent().ptr() != parent.ptr()) return;  // a reference's target, not a child
         Adapter* c = bindings_.of(*child);
         if (!c || !c->assignedHere() || !c->known() || c->parentId() != parentId) return;
         if (races_.parentDead(c->id()) != Races::Action::sendAgain) return;
         unmade.emplace_back(c);
         todo.emplace_back(Ptr<Entity>(child), c->id());
      });
   }
   for (Ptr<Adapter> const& c : unmade)
      if (c->session()) unbind(*c);
}

// The peer's entity is gone, and with it what its children stood below there:
// each of the peer's entities among them either died with it, its death notice
// following, or lives on there without a parent. Here it leaves this end's
// copy, which stays apart with what else it holds (Races::atDeath).
void Session::releasePeersChildren(Entity& e) {
   StreamTable const* table = StreamTable::of(e);
   if (!table) return;
   std::vector<Ptr<Entity>> peers;
   eachHeld(e, [&](Entity* x) {
      Adapter const* a = bindings_.of(*x);
      if (a && a->known() && !a->assignedHere() && x->parent().ptr() == &e) peers.emplace_back(x);
   });
   for (Ptr<Entity> const& child : peers)
      for (Row const* row : table->rows())
         if (row->letGo(e, *child)) break;
}

// The tops of the chains outside the tree become nodes; answers how many of
// the peer's entities the adapters name.
std::size_t Session::sweepTops() {
   std::size_t examined = 0;
   bindings_.forEachAdapter([&](Adapter const* a) {
      if (!a->assignedHere() && !a->retired()) ++examined;
      Entity* const e = a->entity();
      if (e == root_.ptr() || e->parent()) return;
      sweep_.add(e);
   });
   return examined;
}

// What node `i` holds: each entity outside the tree becomes a node, and
// counts one more reference that a node holds on it.
void Session::sweepHeldBy(std::uint32_t i) {
   Entity& holder = *sweep_.nodes[i].entity;
   eachHeld(holder, [&](Entity* x) {
      std::uint32_t n = sweep_.find(x);
      if (n == Sweep::rooted) return;
      if (n == Sweep::none) {
         // Its parent's child, or, walked up, outside the tree.
         if (x->parent().ptr() != &holder && !outsideTree(*x)) return sweep_.inTree(x);
         n = sweep_.add(x);
         if (n == Sweep::none) return;
      }
      ++sweep_.nodes[n].internal;
   });
}

// Marks live every node held from outside, and what live nodes hold.
void Session::sweepLive(bool counting) {
   for (std::uint32_t i = 0; i < sweep_.nodes.size(); ++i) {
      Sweep::Node& n = sweep_.nodes[i];
      Adapter const* a = bindings_.of(*n.entity);
      bool const hold = a && a->holds() && (!counting || a->unnamedAt() != Adapter::notCounted);
      if (n.entity->references() > n.internal + (hold ? 1u : 0u)) {
         n.live = true;
         sweep_.live.push_back(i);
      }
   }
   while (!sweep_.live.empty()) {
      std::uint32_t const i = sweep_.live.back();
      sweep_.live.pop_back();
      eachHeld(*sweep_.nodes[i].entity, [&](Entity* x) {
         std::uint32_t const t = sweep_.find(x);
         if (t == Sweep::none || t == Sweep::rooted || sweep_.nodes[t].live) return;
         sweep_.nodes[t].live = true;
         sweep_.live.push_back(t);
      });
   }
}

// Marks `kept` each of the peer's entities that only the session and the
// peer's other entities keep; answers how many, and how many of the peer's
// entities there are. Without `growable`, the sweep allocates nothing: what
// finds no room in its storage is taken as held from outside.
Session::Kept Session::keptForPeer(bool counting, bool growable) {
   sweep_.clear();
   sweep_.growable = growable;
   Kept found;
   found.examined = sweepTops();
   for (std::uint32_t i = 0; i < sweep_.nodes.size(); ++i) sweepHeldBy(i);
   sweepLive(counting);
   for (Sweep::Node& n : sweep_.nodes) {
      Adapter const* a = n.live ? nullptr : bindings_.of(*n.entity);
      n.kept = a && !a->assignedHere() && !a->retired();
      if (n.kept) ++found.kept;
   }
   return found;
}

// Each entity the peer makes adds one at most to what it keeps, and an entity
// that leaves the tree had been made before: counting again after
// a quarter as many entities as were examined keeps the cost a constant per
// entity, and what the peer makes this end keep within the bound and a
// quarter of the peer's entities here. The storage the count needed, and a
// quarter more, stays for the count at the end of the session.
void Session::countKeptForPeer() {
   Kept const kept = keptForPeer(true, true);
   madeByPeer_ = 0;
   if (kept.kept > maxUnnamedOrphans) return fail("more unnamed orphans than the protocol allows");
   countAt_ = std::max(maxUnnamedOrphans + 1 - kept.kept, kept.examined / 4);
   std::size_t const n = sweep_.nodes.size();
   sweep_.clear();
   sweep_.reserve(n + n / 4);
}

// Holds what only the session keeps of the peer's. Within the storage that
// earlier counts left, nothing is allocated; beyond it the storage grows, and
// should that fail, the count is made again within what there is, which
// allocates nothing and takes what does not fit as held from outside.
void Session::holdKeptAtEnd() noexcept {
   try {
      keptForPeer(false, true);
   } catch (...) {
      try {
         keptForPeer(false, false);
      } catch (...) {  // nothing is held then: it stays, but nothing else changes
         sweep_.clear();
      }
   }
   for (Sweep::Node const& n : sweep_.nodes)
      if (n.kept) n.entity->referencesInc();
}

// Once the adapters are gone: each entity held drops its references, as a
// death frame's would, and the entity it was made for, then goes unless
// something else holds it.
void Session::releaseKept() noexcept {
   for (Sweep::Node const& n : sweep_.nodes) {
      if (!n.kept) continue;
      try {
         dropReferences(*n.entity);
         if (StreamTable const* table = StreamTable::of(*n.entity)) table->clearMadeFor(*n.entity);
      } catch (...) {  // a reference that cannot be dropped keeps what it names
      }
   }
   for (Sweep::Node const& n : sweep_.nodes) {
      if (!n.kept) continue;
      Ptr<Entity> const last(n.entity);  // releases the entity, if this was its last holder, as it goes
      n.entity->referencesDec();
   }
   sweep_.clear();
}

void Session::dropReferences(Entity& e) {
   if (StreamTable const* table = StreamTable::of(e))
      for (Row const* row : table->rows()) row->clearReferences(e);
}

void Session::writeGreeting() {
   FrameWriter f(out_.frames(), Kind::greeting);
   f.w().u32(magic);
   f.w().u16(protocolVersion);
   f.w().u8(static_cast<std::uint8_t>(side_));
   f.w().u8(static_cast<std::uint8_t>(access_));
   f.w().u8(side_ == Side::copy && !oldRoot_ ? greetingFreshCopy : 0);
   f.commit();
}

void Session::publish(Ptr<Entity> const& root, Access access) {
   if (!root) throw RangeException("publish: null root");
   if (side_ != Side::owner || root_)
      throw RangeException("publish: this session does not own a tree to publish");
   StreamTable const* table = StreamTable::of(*root);
   if (!table || table->type() != root->fwkType() || !table->makeable()) {
      throw RangeException("publish: the root's type cannot be sent");
   }
   access_ = access;
   root_ = root;
   writeGreeting();
   announceOrphan(*root, out_.frames());
}

void Session::mount(Ptr<Entity> const& oldRoot) {
   if (side_ != Side::copy || root_ || greeted_) throw RangeException("mount: this session cannot mount");
   oldRoot_ = oldRoot;
   writeGreeting();
}

// ---- Failure, closing and re-entrance -----------------------------------------------

// Marks received() or flow() as running. A close asked meanwhile takes effect
// when the outermost call ends.
class Session::Active {
public:
   explicit Active(Session& s) : s_(s) {
      if (s.active_ > 0)
         throw Exception(String8("entity reactor is already active"), Exception::IdBitArray());
      ++s.active_;
   }
   ~Active() {
      --s_.active_;
      if (s_.closeAsked_) s_.finishClose();
   }
   Active(Active const&) = delete;
   Active& operator=(Active const&) = delete;

private:
   Session& s_;
};

// A reason that cannot be stored for want of memory is kept as the allocation
// failure's text, which fits the string's own room.
void Session::fail(char const* message) noexcept {
   if (failure_.empty()) {
      try {
         failure_ = message && *message ? message : "failure";
      } catch (std::bad_alloc const& e) {
         failure_ = e.what();
      }
   }
   close();
}

void Session::close() noexcept {
   closeAsked_ = true;
   if (active_ == 0) finishClose();
}

void Session::finishClose() noexcept {
   if (closed_) return;
   closed_ = true;
   if (ended_) ended_();
   holdKeptAtEnd();
   bindings_.takeAll([](Adapter& a) { a.detach(); });
   queue_.clear();
   queueHead_ = 0;
   headStarted_ = false;
   waiting_.clear();
   sentKept_.clear();
   arriving_.clear();
   unnamed_.clear();
   leftOut_.clear();
   races_.clear();
   owing_ = 0;
   oldRoot_ = nullptr;
   releaseKept();
}

// A failure met where nothing could throw it (in a reactor) is thrown by the
// next call, once.
void Session::reportFailure() {
   if (failure_.empty() || failureReported_) return;
   failureReported_ = true;
   throw ProtocolException(String8(std::string_view(failure_)));
}

// Runs `body` as one call of received() or flow(): refused inside a reactor of
// this session, nothing once the session ended, and any failure ends the
// session once and is thrown, by this call or, for one met in a reactor, by
// the next.
template <class F>
void Session::guarded(F&& body) {
   if (closeAsked_) return reportFailure();
   Active active(*this);
   try {
      body();
   } catch (std::exception const& e) {
      endWith(e.what());
      throw;
   } catch (...) {
      endWith("an exception of unknown type");
      throw;
   }
   reportFailure();
}

void Session::endWith(char const* message) noexcept {
   fail(message);
   failureReported_ = true;
}

void Session::flow() {
   guarded([&] {
      if (!runnable()) return;
      while (queueHead_ < queue_.size() && hasRoom() && !closeAsked_) {
         Ptr<Adapter> a = queue_[queueHead_];
         // Counted from the first run of the head: a run cut short for room
         // goes on at the next flow, and a wake meanwhile must be seen.
         if (!headStarted_) {
            headWakes_ = wakes_;
            headStarted_ = true;
         }
         if (!a->run()) break;  // out of room: the same adapter goes on next time
         if (a->session() && a->hasWork() && !a->arriving()) continue;
         ++queueHead_;
         headStarted_ = false;
         a->queued = false;
         if (!a->session() || !a->waits()) continue;
         if (headWakes_ != wakes_) {
            // Something was announced while it ran: what it waits for may be there now.
            a->retryWaiting();
            queue(*a);
         } else if (!a->inWaitingList) {
            a->inWaitingList = true;
            waiting_.push_back(a);
         }
      }
      if (queueHead_ == queue_.size()) {
         // A queue as long as a first copy's is given back once it has run.
         if (queue_.capacity() > idleQueue) {
            std::vector<Ptr<Adapter>>().swap(queue_);
         } else {
            queue_.clear();
         }
         queueHead_ = 0;
      }
      out_.close();
      maybeSynced();
   });
}

void Session::received(char const* data, std::size_t size) {
   guarded([&] {
      in_.append(data, size);
      applying_ = true;
      struct Applied {
         bool& applying;
         ~Applied() { applying = false; }
      } const applied{applying_};
      while (!closeAsked_) {
         std::optional<Reader> frame = in_.next();
         if (!frame) break;
         dispatch(*frame);
         if (madeByPeer_ >= countAt_ && !closeAsked_) countKeptForPeer();
      }
      in_.compact();
      out_.close();  // what reactors answered
      // The owner tells a copy what it heard even when it has nothing else
      // to write, so that the copy's record of what is unheard stays small.
      // A writable copy tells its owner ahead of what it writes, and on its
      // own only well before the owner's window closes.
      out_.flushHeard(side_ == Side::owner ? 0 : unreadWindow / 2);
   });
}

}  // namespace Zef::NboAttrLog
