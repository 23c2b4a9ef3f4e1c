// Applying the peer's frames: one handler per kind.

#include <algorithm>

#include <Zef/attrlog/Adapter.h>
#include <Zef/attrlog/Session.h>
#include <Zef/attrlog/Table.h>
#include <Zef/type/Type.h>

namespace Zef::NboAttrLog {

namespace {

// How a level names its entity below its parent: a collection's member by
// its key, any other child by its name.
std::string memberName(Entity& parent, Entity const& child) {
   StreamTable const* table = StreamTable::of(parent);
   int const row = table ? table->index(child.parentAttrId()) : -1;
   std::string key;
   if (row >= 0) {
      Row const& r = *table->rows()[static_cast<std::size_t>(row)];
      if (r.holds(parent, child, key) && r.collection()) return r.keyText(key);
   }
   return std::string(child.name().view());
}

// The entity's place in its tree: the attribute and member of each level.
std::string fullName(Entity const* e) {
   if (!e) return {};
   std::vector<std::string> segments;
   Ptr<Entity> step(const_cast<Entity*>(e));
   for (Ptr<Entity> up = step->parent(); up; step = up, up = up->parent()) {
      std::string segment(up->attributeString(step->parentAttrId()).view());
      if (std::string const member = memberName(*up, *step); !member.empty()) segment += "[" + member + "]";
      segments.push_back(std::move(segment));
   }
   std::string name(step->name().view());
   for (auto it = segments.rbegin(); it != segments.rend(); ++it) name += "/" + *it;
   return name.empty() ? "/" : name;
}

// The adapter and row that a frame's entity id and attribute id name, looked
// up once; nothing for an entity or attribute this end does not know.
struct Target {
   Ptr<Adapter> adapter;
   std::size_t row;
   AttributeId attribute;  // negative for a removal
};

std::optional<Target> target(Bindings const& bindings, Reader& r, bool collection) {
   EntityId const id = r.u64();
   AttributeId const attribute = r.i32();
   Adapter* a = bindings.at(id);
   if (!a) return std::nullopt;
   int const row = a->table().index(attribute);
   if (row < 0) return std::nullopt;
   auto const i = static_cast<std::size_t>(row);
   if (collection && !a->table().rows()[i]->collection()) return std::nullopt;
   return Target{Ptr<Adapter>(a), i, attribute};
}

// The messages of an attribute frame: at least one, each a length that fits
// in the frame and covers the attribute id, and nothing after the last.
// Checked whole before any message is applied.
void checkMessages(Reader r) {
   if (r.done()) throw ProtocolException("an attribute frame without a message");
   while (!r.done()) {
      std::uint32_t const length = r.u32();
      if (length < sizeof(AttributeId)) throw ProtocolException("message ends early");
      r.take(length);
   }
}

}  // namespace

void Session::dispatch(Reader& r) {
   auto const kind = static_cast<Kind>(r.u8());
   if (!greeted_) return onGreeting(kind, r);
   switch (kind) {
      case Kind::attribute:
         return onAttribute(r);
      case Kind::piece:
         beginPeerMessage();
         return onPiece(r);
      case Kind::abortText:
         beginPeerMessage();
         return onAbortText(r);
      case Kind::begin:
      case Kind::end:
         beginPeerMessage();
         return onTransfer(kind, r);
      case Kind::orphan:
         return onOrphan(r);
      case Kind::death:
         return onDeath(r);
      case Kind::synced:
         return peerSynced();
      case Kind::heard:
         return onHeard(r);
      case Kind::greeting:
         throw ProtocolException("a second greeting");
   }
   throw ProtocolException("an unknown kind of frame");
}

void Session::onGreeting(Kind kind, Reader& r) {
   if (kind != Kind::greeting) throw ProtocolException("the peer did not greet");
   if (r.u32() != magic) throw ProtocolException("not an attribute log");
   if (r.u16() != protocolVersion) throw ProtocolException("another protocol version");
   auto const peer = static_cast<Side>(r.u8());
   auto const access = static_cast<Access>(r.u8());
   std::uint8_t const flags = r.u8();
   if (peer == side_ || static_cast<std::uint8_t>(peer) > 1)
      throw ProtocolException("both ends play the same part");
   // A greeting may end with the sender's name, kept whole: one that holds a
   // NUL byte could not be, where it is shown.
   if (!r.done()) {
      std::string_view const name = r.text(maxKey);
      if (name.find('\0') != std::string_view::npos)
         throw ProtocolException("a peer name holding a NUL byte");
      peerName_ = std::string(name);
   }
   if (side_ == Side::copy) {
      if (static_cast<std::uint8_t>(access) > 1) throw ProtocolException("unknown access");
      access_ = access;
   } else {
      peerFresh_ = (flags & greetingFreshCopy) != 0;
   }
   greeted_ = true;
   // The copy is an earlier one: what a first copy left out before it greeted goes after all.
   std::vector<std::pair<Ptr<Adapter>, std::uint64_t>> leftOut = std::move(leftOut_);
   leftOut_.clear();
   if (!peerFresh_) {
      for (auto& [a, rows] : leftOut)
         if (a->session()) a->oweAgainInFirstCopy(rows);
   }
   maybeSynced();
}

// At the owner of a read-only tree, every frame that would write is refused
// before anything is read from it or changed.
void Session::refuse(Reader const& r) {
   Reader peek = r;
   Adapter const* a = peek.left() >= 8 ? bindings_.at(peek.u64()) : nullptr;
   throw ProtocolException(String8("write-update from readonly proxy: ") +
                           String8(fullName(a ? a->entity() : nullptr)) + " peerName: " + String8(peerName_));
}

// An entity's attribute messages, each with its length: one the entity does
// not stream, or a removal of an attribute that has no removal, is skipped,
// and reading goes on at each message's end. Every message counts as heard,
// applied or not.
void Session::onAttribute(Reader& r) {
   refuseIfReadOnly(r);
   EntityId const id = r.u64();
   checkMessages(r);
   // None for an entity this end does not know. A message for an id that
   // this end announced anew, written before the peer heard of it, is for
   // the entity under its new id. A text in pieces or a transfer begun under
   // the old id is not carried over: what it gathered stays with the old id.
   Adapter* bound = bindings_.at(id);
   if (!bound) bound = bindings_.current(id);
   Ptr<Adapter> const a(bound);
   while (!r.done() && !closeAsked_) {
      std::uint32_t const length = r.u32();
      Reader message(r.take(length), length);
      beginPeerMessage();
      if (!a || !a->session()) continue;
      AttributeId const attribute = message.i32();
      int const row = a->table().index(attribute);
      if (row < 0) continue;
      auto const i = static_cast<std::size_t>(row);
      if (attribute < 0 && !a->table().rows()[i]->removable()) continue;
      a->apply(i, attribute, message);
   }
}

void Session::onPiece(Reader& r) {
   refuseIfReadOnly(r);
   std::optional<Target> t = target(bindings_, r, false);
   std::string_view const key = r.text(maxKeyBytes);
   std::uint32_t const total = r.u32();
   std::uint32_t const offset = r.u32();
   std::string_view const bytes = r.text(pieceSize);
   if (!t) return;
   // A whole attribute's text has no key; a member's value has one.
   Row const& row = *t->adapter->table().rows()[t->row];
   if (key.empty() ? !row.text(*t->adapter->entity()) : !row.pieced()) return;
   t->adapter->piece(t->row, key, total, offset, bytes);
}

void Session::onAbortText(Reader& r) {
   refuseIfReadOnly(r);
   if (std::optional<Target> t = target(bindings_, r, false)) t->adapter->abortText(t->row);
}

void Session::onTransfer(Kind kind, Reader& r) {
   refuseIfReadOnly(r);
   std::optional<Target> t = target(bindings_, r, true);
   if (!t) return;
   if (kind == Kind::begin) {
      t->adapter->beginTransfer(t->row);
   } else {
      t->adapter->endTransfer(t->row);
   }
}

void Session::onOrphan(Reader& r) {
   refuseIfReadOnly(r);
   EntityId const id = r.u64();
   Name const typeName(r.text(maxKey));
   ZefType const* type = ZefType::typeNode(typeName);
   StreamTable const* table = type ? StreamTable::of(type) : nullptr;
   if (!table || table->type() != type || !table->makeable())
      throw ProtocolException(String8("an orphan of an unknown type: ") + String8(typeName));
   if (Adapter const* bound = bindings_.at(id)) {
      if (bound->entity()->fwkType() != type) throw AttrLogEntityException("Entity is the wrong type");
      table->make(r);  // the arguments are read, and checked, all the same
      return;          // announced again under the id it already has
   }
   // The id is checked before anything is made from the message.
   bindings_.check(id, nullptr);
   bool const isRoot = side_ == Side::copy && !root_;
   if (isRoot && oldRoot_ && oldRoot_->fwkType() != type)
      throw AttrLogEntityException("Entity is the wrong type");
   Ptr<Entity> made = table->make(r);  // the arguments are read, and checked, whatever is bound
   if (isRoot && oldRoot_) made = oldRoot_;
   bindReceived(*made, id, true);
   if (Adapter* a = bindings_.at(id); a && !isRoot) a->apartIs(true);
   // An orphan that nothing names lives on through its adapter once `made`
   // goes, and counts against the bound (see holdUnnamed).
   if (isRoot) root_ = made;
}

// How many of this copy's messages the owner had begun to apply before it
// wrote what follows.
void Session::onHeard(Reader& r) {
   if (access_ != Access::readWrite) throw ProtocolException("a heard frame on a read-only link");
   std::uint64_t const messages = r.u64();
   if (messages < races_.heardSoFar() || messages > out_.written())
      throw ProtocolException("heard of messages that were not sent");
   races_.heard(messages);
   if (!sentKept_.empty()) sentHeard();
}

void Session::onDeath(Reader& r) {
   refuseIfReadOnly(r);
   EntityId const id = r.u64();
   Adapter* bound = bindings_.at(id);
   if (!bound) return bindings_.renamedDead(id);
   if (bindings_.assignedHere(id)) throw ProtocolException("a death notice for an id this end gave");
   Ptr<Adapter> a(bound);
   Ptr<Entity> entity(a->entity());
   if (!races_.quiet()) announcedAtDeath(*a);
   std::vector<MemberRef> again;
   namedAtDeath(id, *entity, again);
   bool const written = a->written();
   if (entity->parent()) {
      // Still in this end's tree: remember that the peer's entity is gone,
      // so that a member sent under its key later is a new entity.
      if (a->dropFirstCopy()) firstCopyDone();
      bindings_.retire(*a);
      races_.unbound(id);
      a->retire();
      // A reference that waited for a member it owed finds another way.
      wake();
   } else {
      unbind(*a);
   }
   if (Races::AtDeath const at = Races::atDeath(!again.empty(), written, entity->parent() != nullptr);
       at != Races::AtDeath::keepReferences) {
      dropReferences(*entity);
      if (at == Races::AtDeath::dropReferencesAndPeersChildren) releasePeersChildren(*entity);
      return;
   }
   for (MemberRef const& m : again)
      if (Adapter* referrer = bindings_.at(m.entity)) referrer->owe(m.row, m.key);
}

// Members that named the entity the peer reports dead and still do: the peer
// may answer them as naming something gone (Races::death decides), and this
// end then sends them again, the entity going out as its own.
void Session::namedAtDeath(EntityId id, Entity const& dead, std::vector<MemberRef>& again) {
   if (!mayWrite()) return;
   for (MemberRef& m : races_.namers(id)) {
      Adapter const* referrer = bindings_.at(m.entity);
      if (!referrer || referrer->entity() == &dead) continue;
      if (referrer->table().rows()[m.row]->target(*referrer->entity(), m.key) != &dead) continue;
      Races::Action const action = races_.death(m);
      if (action == Races::Action::sendAgain) again.push_back(std::move(m));
   }
}

}  // namespace Zef::NboAttrLog
