#include <Zef/attrlog/Session.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <Zef/core/Release.h>
#include <Zef/type/Text.h>
#include <Zef/type/Type.h>

namespace Zef::NboAttrLog {

ProtocolException::~ProtocolException() = default;

// One frame being written: length, open token, kind, payload, commit token.
// A frame that is not committed is taken back out of the buffer.
class Session::Frame {
public:
   Frame(std::vector<char>& out, Kind kind) : out_(out), start_(out.size()), w_(out) {
      w_.u32(0);
      w_.u8(tokenOpen);
      w_.u8(static_cast<std::uint8_t>(kind));
   }
   ~Frame() {
      if (!committed_) out_.resize(start_);
   }
   Writer& w() noexcept { return w_; }
   void commit() {
      w_.u8(tokenCommit);
      std::size_t const length = out_.size() - start_ - 4;
      if (length > maxFrame) throw ProtocolException("frame larger than the protocol allows");
      for (int i = 0; i < 4; ++i) out_[start_ + i] = static_cast<char>((length >> (8 * (3 - i))) & 0xff);
      committed_ = true;
   }

private:
   std::vector<char>& out_;
   std::size_t start_;
   Writer w_;
   bool committed_ = false;
};

// The state of one entity on one session: its id, how it is held, what it
// still owes the peer (dirty attributes and keys, a full copy with its
// bookmark, a long text half sent) and what it is gathering from the peer.
class Adapter final : public PtrInterface {
public:
   class Reactor;
   enum class Sent { sent, deferred, waiting };

   Adapter(Session& s, Entity& e, EntityId id, bool assignedHere, StreamTable const& table);
   ~Adapter() override;

   void changed(AttributeId id, void const* key);
   void dying();
   // Runs the flow-out; false when the output ran out of room.
   bool run();
   void oweEverything();
   bool hasDirty() const noexcept;
   bool hasPaused() const noexcept;
   void retryPaused();
   void detach() noexcept;

   void apply(int row, AttributeId id, Reader& r);
   void piece(int row, std::string_view key, std::uint32_t total, std::uint32_t offset,
              std::string_view bytes);
   void abortText(int row) noexcept {
      if (gatherRow_ == row) dropGathered();
   }
   void beginCollection(int row) { seen_[row].clear(), collecting_.insert(row); }
   void endCollection(int row);
   void sawMember(int row, std::string const& key, bool present);
   // Makes this adapter owe the member of `key` (or the whole attribute) again.
   void owe(std::size_t row, std::string key);

   Session* session_;
   Entity* entity_;
   Ptr<Entity> hold_;  // set when the peer gave the id: this end holds its copy
   EntityId id_;
   bool assignedHere_;
   StreamTable const& table_;
   Ptr<Reactor> reactor_;
   bool announced_ = false;  // the peer knows id_
   bool retired_ = false;    // the peer reported the entity dead; it lives on here
   bool queued_ = false;
   bool waiting_ = false;   // in the session's list of adapters that wait for an announcement
   bool owesFull_ = false;  // counted in the session's owing_
   bool owesAll_ = false;   // a full copy is being walked
   std::size_t resyncRow_ = 0;
   bool inCollection_ = false;
   std::optional<std::string> bookmark_;
   // Per row: whether the whole attribute is owed, or waits for a reference.
   std::vector<std::uint8_t> dirty_;
   std::vector<std::uint8_t> paused_;
   // Per collection row, only while it owes members: their keys.
   std::map<std::size_t, std::set<std::string>> dirtyKeys_;
   std::map<std::size_t, std::set<std::string>> pausedKeys_;
   // Collections whose full copy was walked but whose end marker waits until
   // the members that waited for a reference have been written.
   std::set<std::size_t> endOwed_;
   // A long text half sent: its row, the member's key (empty for a whole
   // attribute), the value and how much of it has gone out.
   int parkedRow_ = -1;
   std::string parkedKey_;
   String8 parkedText_;
   std::uint32_t parkedOffset_ = 0;
   std::uint64_t runEpoch_ = 0;  // the session's announcements when the adapter last ran
   AttributeId armed_ = 0;
   bool armedActive_ = false;
   int gatherRow_ = -1;
   std::string gatherKey_;
   std::uint32_t gatherTotal_ = 0;
   std::string gathered_;
   std::map<int, std::set<std::string>> seen_;
   std::set<int> collecting_;

private:
   friend class Session;
   class Send;
   class Receive;
   class Applying;
   template <class F>
   Sent framed(F&& write);
   Sent sendWhole(std::size_t row, bool immediate);
   Sent sendMember(std::size_t row, std::string const& key, bool immediate);
   void park(std::size_t row, std::string key, String8 const& text);
   bool sendPieces();
   void sendMarker(Kind kind, std::size_t row);
   bool resyncStep();
   bool sendOwedEnd();
   void dropParked();
   void dropGathered() noexcept {
      gatherRow_ = -1;
      gatherKey_.clear();
      gathered_.clear();
      gathered_.shrink_to_fit();
   }
   void settle();
};

// Hears every change of the entity first, and its death.
class Adapter::Reactor final : public Entity::NotifieeConst {
public:
   explicit Reactor(Adapter* a) : adapter_(a) { zefHearsAttributesIs(true); }
   bool isStreamAdapter() const override { return true; }
   void zefOnAttribute(AttributeId id, void const* key) override {
      if (adapter_) adapter_->changed(id, key);
   }
   void onZeroReferences() override {
      if (adapter_) adapter_->dying();
   }
   Adapter* adapter_;
};

// While a peer's change is applied: the adapter and its entity are held, and
// the next announcement of the attribute named is its own echo, not sent back.
class Adapter::Applying {
public:
   explicit Applying(Adapter& a) : a_(a), hold_(&a), entity_(a.entity_) {}
   ~Applying() { a_.armedActive_ = false; }
   Applying(Applying const&) = delete;
   Applying& operator=(Applying const&) = delete;
   void expectEcho(AttributeId id) noexcept {
      a_.armed_ = id;
      a_.armedActive_ = true;
   }

private:
   Adapter& a_;
   Ptr<Adapter> hold_;
   Ptr<Entity> entity_;
};

// The sending side as the rows see it. Orphan messages that a reference
// needs are written to `before`, which goes out ahead of the message.
class Adapter::Send final : public Sender {
public:
   Send(Adapter& a, Writer& w, std::vector<char>& before) : Sender(w), a_(a), before_(before) {}
   std::optional<EntityId> reference(Entity const* target) override;
   EntityId child(Entity& child) override;

private:
   Adapter& a_;
   std::vector<char>& before_;
};

// The receiving side as the rows see it.
class Adapter::Receive final : public Receiver {
public:
   Receive(Adapter& a, Reader& r, int row) : Receiver(r), a_(a), row_(row) {}
   Ptr<Entity> entity(EntityId id) override {
      if (id == 0) return nullptr;
      auto it = a_.session_->byId_.find(id);
      if (it == a_.session_->byId_.end())
         throw ProtocolException(String8("reference to an entity id that names nothing: ") +
                                 valueToStrep(static_cast<unsigned long long>(id)) + " in " +
                                 a_.table_.rows()[static_cast<std::size_t>(row_)]->name());
      return Ptr<Entity>(it->second->entity_);
   }
   bool replaced(Entity& child, EntityId id) override {
      Adapter* known = a_.session_->adapterOf(child);
      return known && (known->id_ != id || known->retired_);
   }
   void checkChild(EntityId id, Entity const* existing) override { a_.session_->checkChild(id, existing); }
   void bind(Entity& child, EntityId id) override { a_.session_->bindReceived(child, id); }
   void rearm() override { a_.armedActive_ = true; }
   void member(std::string const& key, bool present) override { a_.sawMember(row_, key, present); }

private:
   Adapter& a_;
   int row_;
};

// ---- Adapter -------------------------------------------------------------------

namespace {
void unmark(std::map<std::size_t, std::set<std::string>>& keys, std::size_t row, std::string const& key) {
   auto it = keys.find(row);
   if (it == keys.end()) return;
   it->second.erase(key);
   if (it->second.empty()) keys.erase(it);
}
}  // namespace

Adapter::Adapter(Session& s, Entity& e, EntityId id, bool assignedHere, StreamTable const& table)
    : session_(&s), entity_(&e), id_(id), assignedHere_(assignedHere), table_(table) {
   std::size_t const n = table.rows().size();
   dirty_.assign(n, 0);
   paused_.assign(n, 0);
   if (!assignedHere) hold_ = Ptr<Entity>(&e);
   reactor_ = create<Reactor>(this);
   reactor_->isRegisteredNotifieeIs(true);
   reactor_->notifierIs(Ptr<PtrInterface const>(&e));
   reactor_->isWeakReferenceIs(true);
}

Adapter::~Adapter() { detach(); }

void Adapter::detach() noexcept {
   if (reactor_) {
      reactor_->adapter_ = nullptr;
      reactor_->notifierIs(nullptr);
      reactor_ = nullptr;
   }
   session_ = nullptr;
   hold_ = nullptr;
}

bool Adapter::hasDirty() const noexcept {
   if (parkedRow_ >= 0 || owesAll_) return true;
   for (std::uint8_t d : dirty_) {
      if (d) return true;
   }
   if (!dirtyKeys_.empty()) return true;
   // An owed end marker can go once no member of its collection waits.
   for (std::size_t row : endOwed_) {
      if (!pausedKeys_.count(row)) return true;
   }
   return false;
}

bool Adapter::hasPaused() const noexcept {
   for (std::uint8_t p : paused_) {
      if (p) return true;
   }
   return !pausedKeys_.empty();
}

void Adapter::retryPaused() {
   for (std::size_t i = 0; i < paused_.size(); ++i) {
      if (paused_[i]) dirty_[i] = 1;
      paused_[i] = 0;
   }
   for (auto& [row, keys] : pausedKeys_) dirtyKeys_[row].insert(keys.begin(), keys.end());
   pausedKeys_.clear();
}

void Adapter::oweEverything() {
   owesAll_ = true;
   resyncRow_ = 0;
   inCollection_ = false;
   bookmark_.reset();
   endOwed_.clear();
   if (!owesFull_ && session_) {
      owesFull_ = true;
      ++session_->owing_;
   }
}

void Adapter::owe(std::size_t row, std::string key) {
   if (table_.rows()[row]->collection()) {
      unmark(pausedKeys_, row, key);
      dirtyKeys_[row].insert(std::move(key));
   } else {
      paused_[row] = 0;
      dirty_[row] = 1;
   }
   if (session_) session_->queue(*this);
}

// Done with everything but what waits: the full copy, if owed, is complete.
void Adapter::settle() {
   if (owesFull_ && !owesAll_ && !hasDirty() && !hasPaused() && session_) {
      owesFull_ = false;
      --session_->owing_;
   }
}

void Adapter::changed(AttributeId id, void const* key) {
   if (!session_ || retired_) return;
   int const i = table_.index(id);
   if (i < 0) return;
   if (armedActive_ && armed_ == id) {
      armedActive_ = false;  // the echo of a change this adapter applied
      return;
   }
   Session& s = *session_;
   if (s.side_ == Session::Side::copy && s.access_ == Access::readOnly) return;
   Ptr<Adapter> hold(this);
   try {
      Row const& row = *table_.rows()[i];
      std::string k = row.collection() && key ? row.keyOf(key) : std::string();
      if (row.collection() && k.size() > maxKeyBytes) {
         throw ProtocolException("a key longer than the protocol allows");
      }
      // A new value of a text half sent, or the removal of its member, replaces it.
      if (parkedRow_ == i && parkedKey_ == k) dropParked();
      bool const idle = !queued_ && !owesAll_ && !hasDirty();
      if (idle && announced_ && s.runnable() && s.hasRoom()) {
         Sent const sent = row.collection() ? sendMember(static_cast<std::size_t>(i), k, true)
                                            : sendWhole(static_cast<std::size_t>(i), true);
         if (sent == Sent::sent) return;
      }
      owe(static_cast<std::size_t>(i), std::move(k));
   } catch (std::exception const& e) {
      s.fail(e.what());
   }
}

void Adapter::dying() {
   Session* s = session_;
   if (!s) return;
   Ptr<Adapter> hold(this);
   if (announced_ && !retired_ && assignedHere_ && !s->closed_) {
      Session::Frame f(s->out_, Kind::death);
      f.w().u64(id_);
      f.commit();
   }
   s->unbind(*this);
}

void Adapter::sendMarker(Kind kind, std::size_t row) {
   Session::Frame f(session_->out_, kind);
   f.w().u64(id_);
   f.w().i32(table_.rows()[row]->id());
   f.commit();
}

// The peer drops what it gathered of the parked text; a new value, if any,
// is sent from its start.
void Adapter::dropParked() {
   if (parkedOffset_ > 0 && session_) sendMarker(Kind::abortText, static_cast<std::size_t>(parkedRow_));
   parkedRow_ = -1;
   parkedKey_.clear();
   parkedText_ = String8();
   parkedOffset_ = 0;
}

// One attribute message written by `write`. Orphans that its references
// announce go out ahead of it, whether or not the message itself was written.
template <class F>
Adapter::Sent Adapter::framed(F&& write) {
   std::vector<char>& out = session_->out_;
   std::size_t const start = out.size();
   std::vector<char> before;
   bool written = false;
   {
      Session::Frame f(out, Kind::attribute);
      f.w().u64(id_);
      Send send(*this, f.w(), before);
      written = write(send);
      if (written) f.commit();
   }
   out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), before.begin(), before.end());
   return written ? Sent::sent : Sent::waiting;
}

Adapter::Sent Adapter::sendWhole(std::size_t i, bool immediate) {
   Row const& row = *table_.rows()[i];
   if (String8 const* text = row.text(*entity_); text && text->length() > pieceFor(0)) {
      if (immediate) return Sent::deferred;
      park(i, std::string(), *text);
      return Sent::sent;
   }
   return framed([&](Send& send) { return row.write(*entity_, send); });
}

Adapter::Sent Adapter::sendMember(std::size_t i, std::string const& key, bool immediate) {
   Row const& row = *table_.rows()[i];
   if (row.textValued()) {
      String8 const* text = row.memberText(*entity_, key);
      if (text && text->length() > pieceFor(key.size())) {
         if (immediate) return Sent::deferred;
         park(i, key, *text);
         return Sent::sent;
      }
   }
   return framed([&](Send& send) { return row.writeMember(*entity_, key, send); });
}

// Starts sending a long text in pieces; run() finishes it before anything else.
void Adapter::park(std::size_t i, std::string key, String8 const& text) {
   if (text.length() > maxText) throw ProtocolException("a text longer than the protocol allows");
   parkedRow_ = static_cast<int>(i);
   parkedKey_ = std::move(key);
   parkedText_ = text;
   parkedOffset_ = 0;
   sendPieces();
}

bool Adapter::sendPieces() {
   while (parkedRow_ >= 0) {
      if (!session_->hasRoom()) return false;
      std::uint32_t const total = parkedText_.length();
      std::uint32_t const n = std::min<std::uint32_t>(static_cast<std::uint32_t>(pieceFor(parkedKey_.size())),
                                                      total - parkedOffset_);
      Session::Frame f(session_->out_, Kind::piece);
      f.w().u64(id_);
      f.w().i32(table_.rows()[static_cast<std::size_t>(parkedRow_)]->id());
      f.w().text(parkedKey_);
      f.w().u32(total);
      f.w().u32(parkedOffset_);
      f.w().text(std::string_view(parkedText_.data() + parkedOffset_, n));
      f.commit();
      parkedOffset_ += n;
      if (parkedOffset_ == total) {
         parkedRow_ = -1;
         parkedKey_.clear();
         parkedText_ = String8();
         parkedOffset_ = 0;
      }
   }
   return true;
}

// One step of the full copy: one attribute, one member, or a marker.
bool Adapter::resyncStep() {
   auto const& rows = table_.rows();
   if (resyncRow_ >= rows.size()) {
      owesAll_ = false;
      return true;
   }
   std::size_t const i = resyncRow_;
   Row const& row = *rows[i];
   // A peer that mounted a new copy makes each entity anew: its texts start
   // empty and its collections with no member, so those need not travel.
   bool const fresh = session_->peerFresh_;
   if (!row.collection()) {
      dirty_[i] = 0;
      if (fresh) {
         String8 const* text = row.text(*entity_);
         if (text && text->empty()) {
            ++resyncRow_;
            return true;
         }
      }
      if (sendWhole(i, false) == Sent::waiting) paused_[i] = 1;
      ++resyncRow_;
      return true;
   }
   if (!inCollection_) {
      if (fresh && !row.nextKey(*entity_, std::nullopt)) {
         ++resyncRow_;
         return true;
      }
      sendMarker(Kind::begin, i);
      inCollection_ = true;
      bookmark_.reset();
      return true;
   }
   std::optional<std::string> key = row.nextKey(*entity_, bookmark_);
   if (!key) {
      // Members changed behind the bookmark go out before the end marker.
      if (auto d = dirtyKeys_.find(i); d != dirtyKeys_.end()) {
         std::string k = *d->second.begin();
         unmark(dirtyKeys_, i, k);
         if (sendMember(i, k, false) == Sent::waiting) pausedKeys_[i].insert(std::move(k));
         return true;
      }
      // A member counts as sent only once written: while one waits for a
      // reference, the end marker, which removes what was not sent, waits too.
      if (pausedKeys_.count(i)) {
         endOwed_.insert(i);
      } else {
         sendMarker(Kind::end, i);
      }
      inCollection_ = false;
      bookmark_.reset();
      ++resyncRow_;
      return true;
   }
   unmark(dirtyKeys_, i, *key);
   if (sendMember(i, *key, false) == Sent::waiting) pausedKeys_[i].insert(*key);
   bookmark_ = std::move(key);
   return true;
}

bool Adapter::sendOwedEnd() {
   for (auto it = endOwed_.begin(); it != endOwed_.end(); ++it) {
      if (pausedKeys_.count(*it) || dirtyKeys_.count(*it)) continue;
      std::size_t const row = *it;
      endOwed_.erase(it);
      sendMarker(Kind::end, row);
      return true;
   }
   return false;
}

bool Adapter::run() {
   if (!session_) return true;
   Ptr<Adapter> hold(this);
   Ptr<Entity> holdEntity(entity_);
   runEpoch_ = session_->announcements_;
   for (;;) {
      if (!session_ || !session_->hasRoom()) return !session_;
      if (parkedRow_ >= 0) {
         if (!sendPieces()) return false;
         continue;
      }
      if (owesAll_) {
         resyncStep();
         continue;
      }
      bool any = false;
      // The first owed attribute in id order: a whole one, or a collection's member.
      std::size_t whole = 0;
      while (whole < dirty_.size() && !dirty_[whole]) ++whole;
      std::size_t const member = dirtyKeys_.empty() ? dirty_.size() : dirtyKeys_.begin()->first;
      if (whole < member) {
         dirty_[whole] = 0;
         if (sendWhole(whole, false) == Sent::waiting) paused_[whole] = 1;
         any = true;
      } else if (member < dirty_.size()) {
         auto& keys = dirtyKeys_.begin()->second;
         std::string key = *keys.begin();
         keys.erase(keys.begin());
         if (keys.empty()) dirtyKeys_.erase(dirtyKeys_.begin());
         if (sendMember(member, key, false) == Sent::waiting) pausedKeys_[member].insert(std::move(key));
         any = true;
      } else {
         any = sendOwedEnd();
      }
      if (!any) {
         settle();
         return true;
      }
   }
}

void Adapter::apply(int i, AttributeId id, Reader& r) {
   Row const& row = *table_.rows()[static_cast<std::size_t>(i)];
   Applying applying(*this);
   applying.expectEcho(row.id());
   Receive receive(*this, r, i);
   row.apply(*entity_, id, receive);
}

void Adapter::sawMember(int row, std::string const& key, bool present) {
   // A whole value or a removal supersedes a value of that key half gathered.
   if (gatherRow_ == row && gatherKey_ == key) dropGathered();
   if (!collecting_.count(row)) return;
   if (present) {
      seen_[row].insert(key);
   } else {
      seen_[row].erase(key);
   }
}

void Adapter::piece(int i, std::string_view key, std::uint32_t total, std::uint32_t offset,
                    std::string_view bytes) {
   if (total > maxText) throw ProtocolException("a text longer than the protocol allows");
   if (offset == 0) {
      // A text of another attribute or member that was not finished is dropped.
      dropGathered();
      gatherRow_ = i;
      gatherKey_ = std::string(key);
      gatherTotal_ = total;
   }
   if (gatherRow_ != i || gatherKey_ != key || offset != gathered_.size() || total != gatherTotal_ ||
       bytes.size() > total - gathered_.size()) {
      dropGathered();
      throw ProtocolException("a piece of text out of order");
   }
   gathered_.append(bytes);
   if (gathered_.size() < total) return;
   String8 value{std::string_view(gathered_)};
   std::string const memberKey = std::move(gatherKey_);
   dropGathered();  // freed before the setter runs
   Row const& row = *table_.rows()[static_cast<std::size_t>(i)];
   Applying applying(*this);
   applying.expectEcho(row.id());
   if (memberKey.empty()) {
      row.applyText(*entity_, std::move(value));
   } else {
      row.applyMemberText(*entity_, memberKey, std::move(value));
      sawMember(i, memberKey, true);
   }
}

void Adapter::endCollection(int i) {
   if (gatherRow_ == i) dropGathered();  // the transfer ended without the rest of that value
   if (!collecting_.count(i)) return;
   std::set<std::string> const seen = std::move(seen_[i]);
   seen_.erase(i);
   collecting_.erase(i);
   Applying applying(*this);
   Row const& row = *table_.rows()[static_cast<std::size_t>(i)];
   std::vector<std::string> gone;
   for (auto k = row.nextKey(*entity_, std::nullopt); k; k = row.nextKey(*entity_, *k)) {
      if (!seen.count(*k)) gone.push_back(*k);
   }
   // Each removal is the peer's state: its announcement is its own echo, and
   // a reactor's follow-up change is sent.
   for (std::string const& k : gone) {
      applying.expectEcho(row.id());
      row.removeMember(*entity_, k);
   }
}

// ---- Adapter::Send -------------------------------------------------------------

std::optional<EntityId> Adapter::Send::reference(Entity const* target) {
   if (!target) return EntityId{0};
   Session& s = *a_.session_;
   Adapter* known = s.adapterOf(*target);
   if (known && known->announced_ && !known->retired_) {
      if (known->assignedHere_ || s.rooted(*target)) return known->id_;
      // A copy of one of the peer's entities that has left this end's tree:
      // the peer may have dropped it already, so it is announced anew, as an
      // orphan under an id of this end.
      s.unbind(*known);
   }
   // A target stored below an entity this link announced is announced by its
   // parent: the reference waits. The nearest announced ancestor owes the
   // member that leads down to it, since a member can be made without being
   // announced.
   Ptr<Entity> step(const_cast<Entity*>(target));
   for (Ptr<Entity> up = step->parent(); up; step = up, up = up->parent()) {
      StreamTable const* table = StreamTable::of(*up);
      int const row = table ? table->index(step->parentAttrId()) : -1;
      std::string key;
      if (row < 0 || !table->rows()[static_cast<std::size_t>(row)]->holds(*up, *step, key)) break;
      Adapter* ancestor = s.adapterOf(*up);
      // A copy of the peer's entity counts only while it stands in this end's
      // tree: one that left it may be gone at the peer.
      if (ancestor && ancestor->announced_ && !ancestor->retired_ &&
          (ancestor->assignedHere_ || s.rooted(*up))) {
         ancestor->owe(static_cast<std::size_t>(row), std::move(key));
         return std::nullopt;
      }
   }
   // Any other target (in no tree, or attached without being stored) is
   // announced on its own first.
   auto& t = const_cast<Entity&>(*target);
   StreamTable const* table = StreamTable::of(t);
   if (!table || table->type() != t.fwkType() || !table->makeable()) {
      throw ProtocolException("a reference to an entity that cannot be sent");
   }
   Ptr<Adapter> orphan = s.liveAdapterIs(t);
   Session::Frame f(before_, Kind::orphan);
   f.w().u64(orphan->id_);
   f.w().text(t.fwkType()->qualifiedName().view());
   table->writeArgs(t, f.w());
   f.commit();
   orphan->announced_ = true;
   orphan->oweEverything();
   s.queue(*orphan);
   s.wake();
   return orphan->id_;
}

EntityId Adapter::Send::child(Entity& child) {
   Session& s = *a_.session_;
   Ptr<Adapter> a = s.liveAdapterIs(child);
   if (!a->announced_) {
      a->announced_ = true;
      a->oweEverything();
      s.queue(*a);
      s.wake();
   }
   return a->id_;
}

// ---- Session ----------------------------------------------------------------------

Session::Session(Side side) : side_(side), next_(side == Side::owner ? 5 : 3) {}

Session::~Session() { close(); }

EntityId Session::nextId() noexcept {
   EntityId const id = next_;
   next_ += 4;
   return id;
}

bool Session::assignedHere(EntityId id) const noexcept {
   return (id & 3) == (side_ == Side::owner ? 1u : 3u);
}

Adapter* Session::adapterOf(Entity const& e) const {
   Adapter* found = nullptr;
   e.forEachReactor([&](PtrInterface::NotifieeConst& r) {
      if (found || !r.isStreamAdapter()) return;
      auto* reactor = dynamic_cast<Adapter::Reactor*>(&r);
      if (reactor && reactor->adapter_ && reactor->adapter_->session_ == this) found = reactor->adapter_;
   });
   return found;
}

EntityId Session::entityId(Entity const& e) const {
   Adapter const* a = adapterOf(e);
   return a && a->announced_ && !a->retired_ ? a->id_ : 0;
}

Ptr<Adapter> Session::adapterIs(Entity& e, EntityId id, bool here) {
   StreamTable const* table = StreamTable::of(e);
   if (!table) throw ProtocolException("an entity of a type that cannot be sent");
   Ptr<Adapter> a = create<Adapter>(*this, e, id, here, *table);
   byId_[id] = a;
   return a;
}

// Whether an entity stands in this end's tree: held, level by level, up to the root.
bool Session::rooted(Entity const& e) const {
   Ptr<Entity> step(const_cast<Entity*>(&e));
   for (;;) {
      if (step.ptr() == root_.ptr()) return true;
      Ptr<Entity> up = step->parent();
      if (!up) return false;
      StreamTable const* table = StreamTable::of(*up);
      int const row = table ? table->index(step->parentAttrId()) : -1;
      std::string key;
      if (row < 0 || !table->rows()[static_cast<std::size_t>(row)]->holds(*up, *step, key)) return false;
      step = up;
   }
}

// The adapter this end announces an entity with: the one it has, unless the
// peer reported that one dead, or a new one with a new id.
Ptr<Adapter> Session::liveAdapterIs(Entity& e) {
   Adapter* known = adapterOf(e);
   if (known && !known->retired_) return Ptr<Adapter>(known);
   if (known) unbind(*known);
   return adapterIs(e, nextId(), true);
}

void Session::unbind(Adapter& a) {
   Ptr<Adapter> hold(&a);
   if (a.owesFull_) {
      a.owesFull_ = false;
      --owing_;
   }
   if (a.retired_) {
      std::erase_if(retired_, [&](Ptr<Adapter> const& r) { return r.ptr() == &a; });
   } else {
      byId_.erase(a.id_);
   }
   a.detach();
   maybeSynced();
}

void Session::queue(Adapter& a) {
   if (a.queued_ || !a.session_) return;
   a.queued_ = true;
   queue_.push_back(Ptr<Adapter>(&a));
}

// An entity was announced: what waited for a reference may go on.
void Session::wake() {
   ++announcements_;
   std::vector<Ptr<Adapter>> waiting = std::move(paused_);
   paused_.clear();
   for (auto& a : waiting) {
      a->waiting_ = false;
      if (!a->session_) continue;
      a->retryPaused();
      queue(*a);
   }
}

void Session::consumed(std::size_t n) noexcept {
   sent_ += std::min(n, pendingSize());
   if (sent_ == out_.size()) {
      out_.clear();
      sent_ = 0;
   } else if (sent_ > bufferBlock && sent_ * 2 > out_.size()) {
      out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(sent_));
      sent_ = 0;
   }
}

void Session::writeGreeting() {
   Frame f(out_, Kind::greeting);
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
   access_ = access;
   root_ = root;
   writeGreeting();
   StreamTable const* table = StreamTable::of(*root);
   if (!table || table->type() != root->fwkType() || !table->makeable()) {
      throw RangeException("publish: the root's type cannot be sent");
   }
   Ptr<Adapter> a = adapterIs(*root, nextId(), true);
   Frame f(out_, Kind::orphan);
   f.w().u64(a->id_);
   f.w().text(root->fwkType()->qualifiedName().view());
   table->writeArgs(*root, f.w());
   f.commit();
   a->announced_ = true;
   a->oweEverything();
   queue(*a);
}

void Session::mount(Ptr<Entity> const& oldRoot) {
   if (side_ != Side::copy || root_ || greeted_) throw RangeException("mount: this session cannot mount");
   oldRoot_ = oldRoot;
   writeGreeting();
}

void Session::fail(char const* message) {
   if (failure_.empty()) failure_ = message && *message ? message : "failure";
}

void Session::throwIfFailed() {
   if (!failure_.empty()) throw ProtocolException(String8(std::string_view(failure_)));
}

void Session::maybeSynced() {
   if (side_ != Side::owner || sentSynced_ || closed_ || !root_ || owing_ != 0) return;
   Frame f(out_, Kind::synced);
   f.commit();
   sentSynced_ = true;
   synced_ = true;
}

void Session::flow() {
   throwIfFailed();
   if (closed_ || !runnable()) return;
   while (queueHead_ < queue_.size() && hasRoom()) {
      Ptr<Adapter> a = queue_[queueHead_];
      if (!a->run()) break;  // out of room: the same adapter goes on next time
      if (a->session_ && a->hasDirty()) continue;
      ++queueHead_;
      a->queued_ = false;
      if (a->session_ && a->hasPaused()) {
         if (a->runEpoch_ != announcements_) {
            // Something was announced while it ran: what it waits for may be there now.
            a->retryPaused();
            queue(*a);
         } else if (!a->waiting_) {
            a->waiting_ = true;
            paused_.push_back(a);
         }
      }
      if (a->session_) a->settle();
   }
   if (queueHead_ == queue_.size()) {
      queue_.clear();
      queueHead_ = 0;
   }
   maybeSynced();
   throwIfFailed();
}

void Session::checkWritable(char const* what) const {
   if (side_ == Side::owner && access_ == Access::readOnly) {
      throw ProtocolException(String8("write-update from readonly proxy: ") + what);
   }
}

void Session::checkChild(EntityId id, Entity const* existing) const {
   if (id < 3 || (id & 1) == 0) throw ProtocolException("an entity id that is even or below 3");
   auto it = byId_.find(id);
   if (it != byId_.end()) {
      if (it->second->entity_ != existing) throw ProtocolException("an entity id bound to another entity");
   } else if (assignedHere(id)) {
      throw ProtocolException("a new entity id from the wrong end");
   }
}

void Session::bindReceived(Entity& child, EntityId id) {
   if (id < 3 || (id & 1) == 0) throw ProtocolException("an entity id that is even or below 3");
   auto it = byId_.find(id);
   if (it != byId_.end()) {
      if (it->second->entity_ != &child) throw ProtocolException("an entity id bound to another entity");
      it->second->retired_ = false;
      return;
   }
   if (assignedHere(id)) throw ProtocolException("a new entity id from the wrong end");
   if (Adapter* old = adapterOf(child)) unbind(*old);
   Ptr<Adapter> a = adapterIs(child, id, false);
   a->announced_ = true;
}

void Session::applyOrphan(Reader& r) {
   EntityId const id = r.u64();
   Name const typeName(r.text(maxKey));
   ZefType const* type = ZefType::typeNode(typeName);
   StreamTable const* table = type ? StreamTable::of(type) : nullptr;
   if (!table || table->type() != type || !table->makeable())
      throw ProtocolException(String8("an orphan of an unknown type: ") + String8(typeName));
   auto it = byId_.find(id);
   if (it != byId_.end()) {
      if (it->second->entity_->fwkType() != type) throw AttrLogEntityException("Entity is the wrong type");
      table->make(r);  // the arguments are read, and checked, all the same
      return;          // announced again under the id it already has
   }
   // The id is checked before anything is made from the message.
   checkChild(id, nullptr);
   bool const isRoot = side_ == Side::copy && !root_;
   if (isRoot && oldRoot_ && oldRoot_->fwkType() != type)
      throw AttrLogEntityException("Entity is the wrong type");
   Ptr<Entity> made = table->make(r);
   if (isRoot && oldRoot_) made = oldRoot_;
   bindReceived(*made, id);
   if (isRoot) root_ = made;
}

void Session::dispatch(Reader& r) {
   Kind const kind = static_cast<Kind>(r.u8());
   if (!greeted_) {
      if (kind != Kind::greeting) throw ProtocolException("the peer did not greet");
      if (r.u32() != magic) throw ProtocolException("not an attribute log");
      if (r.u16() != protocolVersion) throw ProtocolException("another protocol version");
      Side const peer = static_cast<Side>(r.u8());
      Access const access = static_cast<Access>(r.u8());
      std::uint8_t const flags = r.u8();
      if (peer == side_ || static_cast<std::uint8_t>(peer) > 1)
         throw ProtocolException("both ends play the same part");
      if (side_ == Side::copy) {
         if (static_cast<std::uint8_t>(access) > 1) throw ProtocolException("unknown access");
         access_ = access;
      } else {
         peerFresh_ = (flags & greetingFreshCopy) != 0;
      }
      greeted_ = true;
      return;
   }
   switch (kind) {
      case Kind::attribute: {
         checkWritable("attribute message");
         EntityId const id = r.u64();
         AttributeId const attr = r.i32();
         auto it = byId_.find(id);
         if (it == byId_.end()) return;  // an entity this end does not know
         Ptr<Adapter> a = it->second;
         int const row = a->table_.index(attr);
         if (row < 0) return;  // an attribute this end does not stream
         a->apply(row, attr, r);
         return;
      }
      case Kind::piece: {
         checkWritable("text piece");
         EntityId const id = r.u64();
         AttributeId const attr = r.i32();
         std::string_view const key = r.text(maxKeyBytes);
         std::uint32_t const total = r.u32();
         std::uint32_t const offset = r.u32();
         std::string_view const bytes = r.text(pieceSize);
         auto it = byId_.find(id);
         if (it == byId_.end()) return;
         Ptr<Adapter> a = it->second;
         int const row = a->table_.index(attr);
         if (row < 0) return;
         // A whole attribute's text has no key; a member's value has one.
         Row const& target = *a->table_.rows()[static_cast<std::size_t>(row)];
         if (key.empty() ? !target.text(*a->entity_) : !target.textValued()) return;
         a->piece(row, key, total, offset, bytes);
         return;
      }
      case Kind::abortText: {
         checkWritable("text abort");
         EntityId const id = r.u64();
         AttributeId const attr = r.i32();
         auto it = byId_.find(id);
         if (it != byId_.end()) it->second->abortText(it->second->table_.index(attr));
         return;
      }
      case Kind::begin:
      case Kind::end: {
         checkWritable("collection transaction");
         EntityId const id = r.u64();
         AttributeId const attr = r.i32();
         auto it = byId_.find(id);
         if (it == byId_.end()) return;
         int const row = it->second->table_.index(attr);
         if (row < 0 || !it->second->table_.rows()[static_cast<std::size_t>(row)]->collection()) return;
         Ptr<Adapter> a = it->second;
         if (kind == Kind::begin) {
            a->beginCollection(row);
         } else {
            a->endCollection(row);
         }
         return;
      }
      case Kind::orphan:
         checkWritable("orphan message");
         applyOrphan(r);
         return;
      case Kind::death: {
         checkWritable("death notice");
         EntityId const id = r.u64();
         auto it = byId_.find(id);
         if (it == byId_.end()) return;
         if (assignedHere(id)) throw ProtocolException("a death notice for an id this end gave");
         Ptr<Adapter> a = it->second;
         if (a->entity_->parent()) {
            // Still in this end's tree: remember that the peer's entity is gone,
            // so that a member sent under its key later is a new entity.
            byId_.erase(it);
            if (a->owesFull_) {
               a->owesFull_ = false;
               --owing_;
            }
            a->retired_ = true;
            a->hold_ = nullptr;
            retired_.push_back(a);
         } else {
            unbind(*a);
         }
         return;
      }
      case Kind::synced:
         if (side_ != Side::copy) throw ProtocolException("a synced frame from a copy");
         synced_ = true;
         return;
      case Kind::greeting:
         throw ProtocolException("a second greeting");
   }
   throw ProtocolException("an unknown kind of frame");
}

void Session::received(char const* data, std::size_t size) {
   throwIfFailed();
   if (closed_) return;
   in_.insert(in_.end(), data, data + size);
   std::size_t at = 0;
   while (in_.size() - at >= 4) {
      std::size_t const length = (std::size_t(static_cast<unsigned char>(in_[at])) << 24) |
                                 (std::size_t(static_cast<unsigned char>(in_[at + 1])) << 16) |
                                 (std::size_t(static_cast<unsigned char>(in_[at + 2])) << 8) |
                                 std::size_t(static_cast<unsigned char>(in_[at + 3]));
      if (length < 3 || length > maxFrame) throw ProtocolException("a frame size out of bounds");
      if (in_.size() - at - 4 < length) break;
      char const* frame = in_.data() + at + 4;
      if (static_cast<std::uint8_t>(frame[0]) != tokenOpen ||
          static_cast<std::uint8_t>(frame[length - 1]) != tokenCommit) {
         throw ProtocolException("a frame without its tokens");
      }
      at += 4 + length;
      Reader r(frame + 1, length - 2);
      dispatch(r);
      throwIfFailed();
   }
   in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at));
}

void Session::close() noexcept {
   if (closed_) return;
   closed_ = true;
   auto adapters = std::move(byId_);
   byId_.clear();
   for (auto& [id, a] : adapters) a->detach();
   for (auto& a : retired_) a->detach();
   retired_.clear();
   queue_.clear();
   queueHead_ = 0;
   paused_.clear();
   owing_ = 0;
   oldRoot_ = nullptr;
}

}  // namespace Zef::NboAttrLog
