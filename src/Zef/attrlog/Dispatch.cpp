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

}  // namespace

void Session::dispatch(Reader& r) {
   auto const kind = static_cast<Kind>(r.u8());
   if (!greeted_) return onGreeting(kind, r);
   switch (kind) {
      case Kind::attribute:
         return onAttribute(r);
      case Kind::piece:
         return onPiece(r);
      case Kind::abortText:
         return onAbortText(r);
      case Kind::begin:
      case Kind::end:
         return onTransfer(kind, r);
      case Kind::orphan:
         return onOrphan(r);
      case Kind::death:
         return onDeath(r);
      case Kind::synced:
         return peerSynced();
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
   // A greeting may end with the sender's name.
   if (!r.done()) peerName_ = std::string(r.text(maxKey));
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
// not stream is skipped, and reading goes on at each message's end.
void Session::onAttribute(Reader& r) {
   refuseIfReadOnly(r);
   Adapter* const bound = bindings_.at(r.u64());
   if (!bound) return;  // an entity this end does not know
   Ptr<Adapter> const a(bound);
   while (!r.done() && !closeAsked_ && a->session()) {
      std::uint32_t const length = r.u32();
      Reader message(r.take(length), length);
      AttributeId const attribute = message.i32();
      int const row = a->table().index(attribute);
      if (row >= 0) a->apply(static_cast<std::size_t>(row), attribute, message);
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
   Ptr<Entity> made = table->make(r);
   if (isRoot && oldRoot_) made = oldRoot_;
   bindReceived(*made, id, true);
   if (isRoot) {
      root_ = made;
   } else {
      holdOrphan(Ptr<Adapter>(bindings_.at(id)));
   }
}

// An orphan that nothing names lives only through this session. Their number
// is bounded: a peer that announces more ends the session.
void Session::holdOrphan(Ptr<Adapter> const& a) {
   if (orphans_.size() >= maxUnnamedOrphans) {
      std::erase_if(orphans_, [](Ptr<Adapter> const& o) {
         Entity const* e = o->session() ? o->entity() : nullptr;
         return !e || e->parent() || e->references() > 1;
      });
      if (orphans_.size() >= maxUnnamedOrphans) {
         throw ProtocolException("more unnamed orphans than the protocol allows");
      }
   }
   orphans_.push_back(a);
}

void Session::onDeath(Reader& r) {
   refuseIfReadOnly(r);
   EntityId const id = r.u64();
   Adapter* bound = bindings_.at(id);
   if (!bound) return;
   if (bindings_.assignedHere(id)) throw ProtocolException("a death notice for an id this end gave");
   Ptr<Adapter> a(bound);
   Ptr<Entity> entity(a->entity());
   if (entity->parent()) {
      // Still in this end's tree: remember that the peer's entity is gone,
      // so that a member sent under its key later is a new entity.
      if (a->dropFirstCopy()) firstCopyDone();
      bindings_.retire(*a);
      a->retire();
   } else {
      unbind(*a);
   }
   // A copy whose original is gone holds nothing alive through it: two such
   // copies that name each other would otherwise never be freed.
   for (Row const* row : a->table().rows()) row->clearReferences(*entity);
}

}  // namespace Zef::NboAttrLog
