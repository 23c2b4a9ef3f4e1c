#pragma once

#include <atomic>
#include <cstdint>
#include <tuple>

#include <Zef/core/Export.h>
#include <Zef/core/HashMap.h>
#include <Zef/core/Ptr.h>
#include <Zef/core/String.h>
#include <Zef/entity/Notifiee.h>

namespace Zef {

class ZefType;

namespace detail {
template <class H>
struct HandlerOf;
template <class R, class... P>
struct HandlerOf<void (R::*)(P...)> {
   using Interface = R;
};
}  // namespace detail

// What one announcement calls on each reactor; made by Zef::notify. A plain
// record, so that the announcing loop calls one function per reactor.
struct Delivery {
   // Finds the reactor's interface and calls the handler; a reactor that does
   // not implement the interface is passed over.
   void (*deliver)(PtrInterface::NotifieeConst& reactor, Delivery const& self);
   // The member's key for a collection announcement, else null.
   void const* key = nullptr;
   // False for announcements that are no attribute change (zero references).
   bool attribute = true;
};

// The framework's entity: a name, a parent, two counters and the list of the
// reactors registered on it. Every model entity derives from it.
//
// Counters: the change counter is bumped by every change of the entity's own
// attributes, the access counter by look-ups and by add operations. Reads
// through a const entity count nothing.
class ZEF_EXPORT Entity : public HashMember {
public:
   class NotifieeConst;
   class Notifiee;
   // The id under which onZeroReferences failures are reported.
   static constexpr AttributeId zeroReferencesAttrId = 5;

   static ZefType* _fwkType();
   ZefType const* fwkType() const override;

   virtual Name name() const { return name_; }
   // The name of an attribute id as the entity's registered type declares it
   // (its own and inherited attributes); "unknown" for an id none declares.
   virtual String8 attributeString(AttributeId id) const;
   Name const& zefMapKey() const noexcept { return name_; }
   Ptr<Entity> parent() const noexcept { return Ptr<Entity>(parent_); }
   // The parent is not counted: a parent holds its children, not the reverse.
   // Every entity that names a parent is listed by it, whether the parent
   // holds it, another entity holds it or nobody does: when the parent dies
   // first, the child's parent becomes null. The child leaves the list when it
   // dies or its parent is set again. A parent that is this entity or one of
   // its descendants is refused with RangeException, so that every walk up a
   // tree ends.
   virtual void parentIs(Ptr<Entity> const& parent);
   AttributeId parentAttrId() const noexcept { return parentAttrId_; }
   virtual void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }

   std::uint32_t changeCount() const noexcept { return changeCount_; }
   // Read as one atomic load, which costs what a plain one does, so that a
   // thread may read a descriptor's count while another counts on it.
   std::uint32_t accessCount() const noexcept {
      return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(accessCount_))
          .load(std::memory_order_relaxed);
   }
   void zefChangeCountInc() noexcept { ++changeCount_; }
   void zefAccessCountInc() noexcept { ++accessCount_; }
   // The same for an entity that every thread reads (a type descriptor): one
   // atomic addition, so that threads counting at once lose nothing.
   void zefSharedAccessCountInc() noexcept {
      std::atomic_ref<std::uint32_t>(accessCount_).fetch_add(1, std::memory_order_relaxed);
   }

   // The number of reactors that announcements reach now.
   std::uint32_t reactorCount() const noexcept { return reactors_.count; }
   std::uint32_t reactorListVersion() const noexcept { return reactors_.version; }
   // The registered reactors in announcement order, for look-ups by the framework.
   template <class F>
   void forEachReactor(F&& f) const {
      for (PtrInterface::NotifieeConst* r = reactors_.head; r; r = r->zefListNext_) f(*r);
   }

   // Makes sure that an announcement to the reactors registered now will
   // allocate nothing. Every attribute operation calls it before it stores a
   // change, so that a failure to allocate leaves the change unmade instead
   // of made and heard by nobody.
   void zefAnnouncementReserve() const {
      if (reactors_.count > announcementInlineReactors) [[unlikely]]
         zefReserveAnnouncement(reactors_.count);
   }
   // Calls the delivery on every registered reactor, in list order, as the
   // list stood when the announcement began. A handler's exception goes to that
   // reactor's onNotificationException(id) and the others are still called; a
   // reactor released meanwhile by everybody else is skipped.
   void zefAnnounce(AttributeId id, Delivery const& delivery);

   // The serial that names this entity in the text form of references; given
   // on first use and never reused.
   std::uint64_t zefReferenceSerial() const;

protected:
   explicit Entity(Name name) noexcept : name_(std::move(name)) {}
   ~Entity() override;
   // Announces onZeroReferences() to the reactors.
   void zeroReferencesIs(bool) override;

private:
   friend class PtrInterface::NotifieeConst;
   friend class Entity::NotifieeConst;
   using Reactor = PtrInterface::NotifieeConst;
   struct ReactorList {
      Reactor* head = nullptr;
      Reactor* tail = nullptr;
      std::uint32_t count = 0;
      std::uint32_t version = 0;
   };
   void zefLink(Reactor* r) const;
   void zefUnlink(Reactor* r) const;
   void zefLeaveParent() noexcept;
   static void zefReserveAnnouncement(std::uint32_t reactors);

   Name name_;
   std::uint32_t changeCount_ = 0;
   std::uint32_t accessCount_ = 0;
   AttributeId parentAttrId_ = 0;
   Entity* parent_ = nullptr;
   Entity* named_ = nullptr;       // the first child that names this entity as its parent
   Entity* namedNext_ = nullptr;   // the next in the parent's list of those
   Entity** namedLink_ = nullptr;  // the link that points here, while listed
   mutable ReactorList reactors_;
   mutable Reactor* idle_ = nullptr;  // observers that are not registered
   mutable std::uint64_t refSerial_ = 0;
   void zefForgetReference() noexcept;
};

// The reactor base of every entity: it links itself into its notifier's list.
class ZEF_EXPORT Entity::NotifieeConst : public PtrInterface::Notifiee {
public:
   virtual void onParent() {}
   virtual void onVersion() {}

   void isRegisteredNotifieeIs(bool registered) const override;
   // A notifier that is not of the reactor's entity class counts as none.
   void notifierIs(Ptr<PtrInterface const> const& notifier) override;
   Entity const* zefEntity() const noexcept { return static_cast<Entity const*>(zefNotifier()); }

protected:
   NotifieeConst() noexcept = default;
   ~NotifieeConst() override;
   virtual bool zefObserves(Entity const&) const { return true; }
};

class ZEF_EXPORT Entity::Notifiee : public Entity::NotifieeConst {
protected:
   Notifiee() noexcept = default;
   ~Notifiee() override;
};

// Gives a reactor interface its typed notifier and restricts it to entities of E.
template <class E, class Base>
class NotifieeFor : public Base {
public:
   using Notifier = E;
   Ptr<E const> notifier() const noexcept { return Ptr<E const>(static_cast<E const*>(this->zefEntity())); }

protected:
   bool zefObserves(Entity const& e) const override { return dynamic_cast<E const*>(&e) != nullptr; }
};

// The reactor interface of a subclass E whose reactors register on the list
// of E's base: it accepts every notifier that the base's interface Base accepts
// (a reactor of one subclass may stand on the list of another, and hears only
// what both share); notifier() answers the notifier as an E, or null when it
// is of another subclass.
template <class E, class Base>
class NotifieeOnBaseList : public Base {
public:
   using Notifier = E;
   Ptr<E const> notifier() const noexcept { return Ptr<E const>(dynamic_cast<E const*>(this->zefEntity())); }
};

// The non-const form of a reactor interface: its notifier can be changed.
template <class E, class Const>
class NotifieeMutable : public Const {
public:
   Ptr<E> notifier() const noexcept { return Ptr<E>(const_cast<E*>(Const::notifier().ptr())); }
};

// Announces Handler(args...) to every reactor of the handler's interface on
// the entity. The handler is a constant, so each reactor costs one call of the
// delivery and one virtual call of its handler.
template <auto Handler, class... A>
void notify(Entity& e, AttributeId id, A const&... args) {
   using R = typename detail::HandlerOf<decltype(Handler)>::Interface;
   struct Call final : Delivery {
      std::tuple<A const&...> a;
      explicit Call(A const&... args_) : Delivery{&run, nullptr}, a(args_...) {
         if constexpr (sizeof...(A) > 0) key = &std::get<0>(a);
      }
      static void run(PtrInterface::NotifieeConst& reactor, Delivery const& self) {
         R* r = reactor.zefAs<R>();
         if (!r) return;
         std::apply([r](A const&... x) { (r->*Handler)(x...); }, static_cast<Call const&>(self).a);
      }
   };
   if (e.reactorCount() == 0) return;
   e.zefAnnounce(id, Call(args...));
}

}  // namespace Zef
