#include <Zef/entity/Entity.h>

#include <Zef/core/Exception.h>
#include <Zef/core/Release.h>
#include <Zef/entity/Snapshot.h>

namespace Zef {

Entity::~Entity() {
   if (refSerial_ != 0) zefForgetReference();
   if (namedLink_) zefLeaveParent();
   // Children that outlive this entity are left unparented.
   for (Entity* child = named_; child;) {
      Entity* next = child->namedNext_;
      child->parent_ = nullptr;
      child->namedNext_ = nullptr;
      child->namedLink_ = nullptr;
      child = next;
   }
   named_ = nullptr;
   // Every reactor that still observes this entity, registered or not, loses
   // its notifier; none of them is called.
   Releasing releasing;
   for (Reactor* list : {reactors_.head, idle_}) {
      for (Reactor* r = list; r;) {
         Reactor* next = r->zefListNext_;
         r->zefListNext_ = nullptr;
         r->linked_ = false;
         r->notifier_ = nullptr;
         r = next;
      }
   }
   reactors_ = ReactorList{0, 0, 0, reactors_.version + 1};
   idle_ = nullptr;
}

// A parent chain never loops, so that every walk up a tree ends: a parent
// that is this entity or one of its descendants is refused, and nothing changes.
void Entity::parentIs(Ptr<Entity> const& parent) {
   // Only an entity that some child names can be above the new parent: a
   // leaf (each new child, as a tree is built) is checked at once.
   for (Entity const* up = parent.ptr(); up && (named_ || up == this); up = up->parent_) {
      if (up == this) {
         throw RangeException(
             String8("parentIs: ") + String8(name()) + " cannot be a child of " +
             (parent.ptr() == this ? String8("itself") : String8(parent->name()) + ", its own descendant"));
      }
   }
   if (namedLink_) zefLeaveParent();
   parent_ = parent.ptr();
   if (!parent_) return;
   namedNext_ = parent_->named_;
   if (namedNext_) namedNext_->namedLink_ = &namedNext_;
   parent_->named_ = this;
   namedLink_ = &parent_->named_;
}

void Entity::zefLeaveParent() noexcept {
   *namedLink_ = namedNext_;
   if (namedNext_) namedNext_->namedLink_ = namedLink_;
   namedNext_ = nullptr;
   namedLink_ = nullptr;
}

void Entity::zefLink(Reactor* r) const {
   Reactor const* owner = r->zefRawReactor();
   if (owner && owner->isStreamAdapter()) {
      r->zefListNext_ = reactors_.head;
      reactors_.head = r;
      if (!reactors_.tail) reactors_.tail = r;
   } else {
      r->zefListNext_ = nullptr;
      if (reactors_.tail) {
         reactors_.tail->zefListNext_ = r;
      } else {
         reactors_.head = r;
      }
      reactors_.tail = r;
   }
   r->linked_ = true;
   ++reactors_.version;
   ++reactors_.count;
}

void Entity::zefUnlink(Reactor* r) const {
   Reactor** link = r->linked_ ? &reactors_.head : &idle_;
   Reactor* previous = nullptr;
   while (*link && *link != r) {
      previous = *link;
      link = &(*link)->zefListNext_;
   }
   if (!*link) return;
   *link = r->zefListNext_;
   r->zefListNext_ = nullptr;
   if (r->linked_) {
      if (reactors_.tail == r) reactors_.tail = previous;
      ++reactors_.version;
      --reactors_.count;
      r->linked_ = false;
   }
}

// Once a reactor has kept the entity (a link keeps a peer's entity that
// nothing else names), the reactors after it are not told: the entity lives on.
// The announcement itself holds the entity once.
void Entity::zeroReferencesIs(bool) {
   if (reactors_.count == 0) return;
   Releasing releasing;
   Delivery const call{[](Reactor& r, Delivery const& d) {
                          if (static_cast<Entity const*>(d.key)->references() <= 1) r.onZeroReferences();
                       },
                       this, false};
   zefAnnounce(zeroReferencesAttrId, call);
}

namespace {
// A handler of the reactor threw: its exception hook hears of it. Inside a
// release or a destructor nothing may leave, so the hook's own exception is
// dropped there and let out elsewhere.
[[gnu::cold, gnu::noinline]] void reactorFailed(PtrInterface::NotifieeConst& r, AttributeId id) {
   try {
      r.onNotificationException(id);
   } catch (...) {
      if (!Releasing::active()) throw;
   }
}

// Calls one reactor; its handler's exception goes to its exception hook.
inline void deliverTo(PtrInterface::NotifieeConst& r, AttributeId id, Delivery const& delivery) {
   try {
      if (r.zefHearsAttributes() && delivery.attribute) {
         r.zefOnAttribute(id, delivery.key);
      } else {
         delivery.deliver(r, delivery);
      }
   } catch (...) {
      reactorFailed(r, id);
   }
}
}  // namespace

void Entity::zefReserveAnnouncement(std::uint32_t reactors) { Snapshot::reserve(reactors); }

// The announcement holds the entity, and a snapshot its reactors, with the
// count of objects that are never lasting: nothing announces on a descriptor,
// whose changes are made before it is shared and announce nothing. The
// thread-safety switch is read once for all of them.
void Entity::zefAnnounce(AttributeId id, Delivery const& delivery) {
   if (reactors_.count == 0) return;
   bool const atomic = VFPtrInterface::enableThreadSafePointers;
   struct Hold {
      PtrInterface const* p;
      bool atomic;
      Hold(PtrInterface const* p, bool atomic) noexcept : p(p), atomic(atomic) { p->zefCountInc(atomic); }
      ~Hold() { p->zefCountDec(atomic); }
      Hold(Hold const&) = delete;
      Hold& operator=(Hold const&) = delete;
   };
   Hold const self(this, atomic);
   if (reactors_.count == 1) {
      // A snapshot of one reactor is a reference to it.
      Reactor* const only = reactors_.head;
      Hold const held(only, atomic);
      deliverTo(*only, id, delivery);
      return;
   }
   Snapshot snapshot(
       reactors_.head, reactors_.count, [](Reactor* r) { return r->zefListNext_; }, atomic);
   deliverTo(*snapshot.next(), id, delivery);
   snapshot.dropNext();
   while (!snapshot.done()) {
      Reactor* r = snapshot.next();
      // A reactor that only the snapshot holds was released by its owners
      // meanwhile: it is skipped.
      if (r->references() > 1) deliverTo(*r, id, delivery);
      snapshot.dropNext();
   }
}

Entity::NotifieeConst::~NotifieeConst() = default;
Entity::Notifiee::~Notifiee() = default;

void Entity::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
   if (registered == isRegisteredNotifiee()) return;
   PtrInterface::NotifieeConst::isRegisteredNotifieeIs(registered);
   Entity const* e = zefEntity();
   if (!e) return;
   Ptr<Entity const> hold(e);
   auto* self = const_cast<NotifieeConst*>(this);
   e->zefUnlink(self);
   if (registered) {
      e->zefLink(self);
   } else {
      self->zefListNext_ = e->idle_;
      e->idle_ = self;
   }
}

void Entity::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
   auto const* next = dynamic_cast<Entity const*>(notifier.ptr());
   if (next && !zefObserves(*next)) next = nullptr;
   Entity const* old = zefEntity();
   if (next == old) return;
   Ptr<Entity const> holdOld(old);
   Ptr<Entity const> holdNext(next);
   if (old) old->zefUnlink(this);
   zefNotifierStore(next);
   if (!next) return;
   if (isRegisteredNotifiee()) {
      next->zefLink(this);
   } else {
      zefListNext_ = next->idle_;
      next->idle_ = this;
   }
}

}  // namespace Zef
