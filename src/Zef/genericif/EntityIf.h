#pragma once

// The generic wrapper of an entity, and the reactor through which it hears
// the entity's announcements. One class serves every entity type: what a type
// adds is its table (Table.h), made of rows (Rows.h), and its relay reactor,
// a few one-line handlers over GenericAdapter.
//
// Ownership: the wrapper holds its entity counted and owns its adapter. The
// adapter holds the entity weakly, stands in the entity's reactor list behind
// every attribute-log adapter, and reaches the wrapper through a plain back
// pointer that the wrapper clears when it goes.
//
// An entity whose destructor runs (a reactor wraps it while hearing the
// members it drops) cannot be kept: a wrapper made for it then holds it
// weakly, through a watching reactor whose notifier the entity clears as it
// goes. Such a wrapper serves while the entity lives and reads as over no
// entity afterwards; its iterators start at their end, since an iterator
// holds its entity counted.

#include <cstdint>
#include <vector>

#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>
#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/Table.h>
#include <Zef/genericif/Value.h>

namespace Zef {

// What the wrapper needs of its adapter beyond the reactor itself.
class GenericAdapterLink {
public:
   virtual PtrInterface::NotifieeConst& reactor() noexcept = 0;
   virtual void wrapperIs(GenericIfEntity* wrapper) noexcept = 0;
   virtual void zefDoZombieReactors(bool zombie) = 0;

protected:
   ~GenericAdapterLink() = default;
};

class ZEF_EXPORT GenericIfEntity : public GenericIf {
public:
   // A wrapper of p seen as an entity of the table's class, active, relaying
   // the entity's announcements. p null or of another class gives a wrapper
   // over no entity, whose operations raise the type error naming the class.
   static Ptr<GenericIfEntity> wrap(GenericEntityType const& table, PtrInterface* p, bool isConst);

   GenericIfEntity(GenericEntityType const& table, Entity* entity, bool isConst, bool relays);

   // The entity, or null; null too once an entity that was going is gone.
   Entity* obj() const noexcept { return entity_ ? entity_.ptr() : goingEntity(); }
   GenericEntityType const& table() const noexcept { return *table_; }
   // The reactor that stands in the entity's list, or null.
   PtrInterface::NotifieeConst const* adapter() const noexcept;

   ZefType const* type() const override;
   // The Entity const* for the class's descriptor or one of its bases'.
   void const* voidPtrIs(ZefType const* t) const override;
   Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                              Ptr<GenericIf> const& value) override;
   String8 strRep() const override;
   Ptr<GenericIf> clone() const override;
   AttributeIteratorConst attributeIteratorConst(AttributeId id) const override;
   AttributeIteratorConst attributeIteratorKeyConst(AttributeId id,
                                                    Ptr<GenericIf const> const& key) const override;

   // The same entity seen as its base class, with the same read-only flag;
   // null at the root. It relays nothing: this wrapper relays every level.
   Ptr<GenericIf> baseGenericIf() const;
   // Moves wrapper and adapter to another entity; one not of the class counts as none.
   void notifierIs(PtrInterface* entity);

   void hasNotificationActiveIs(bool active) override;
   void zefDoZombieReactors(bool zombie) override;
   void deliverHeldChanges() override;

   // Called by the adapter, one per announcement, only while somebody can
   // hear it: a listener is added or changes are held.
   bool relayHeard() const noexcept { return holdsChanges() || listeners() != 0; }
   void relayScalar(AttributeId id);
   void relayMember(AttributeId id, Ptr<GenericIf const> const& key);
   void relayWhole(AttributeId id);

private:
   ~GenericIfEntity() override;
   // The row of the id in this class or a base class; null when none declares it.
   GenericRow const* row(AttributeId id) const noexcept;
   Entity& entity() const;
   // The entity watched while it goes, or null once it has gone or when none is.
   Entity* goingEntity() const noexcept;
   [[gnu::cold]] Entity& goingEntityOrThrow() const;
   Ptr<GenericIf> attributeOpOn(Entity& e, AttributeOp const& op, Ptr<GenericIf const> const& index,
                                Ptr<GenericIf> const& value);
   [[gnu::cold]] Ptr<GenericIf> goingAttributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                                 Ptr<GenericIf> const& value);
   // Holds e counted, or watches it when its destructor runs.
   void entityIs(Entity* e);
   void adapterIs(Entity* e);
   struct Pending {
      AttributeId id;
      std::uint8_t count;  // 0 nothing, 1 the key below, 2 several members
      Ptr<GenericIf const> key;
   };
   Pending& pending(AttributeId id);

   GenericEntityType const* table_;
   Ptr<Entity> entity_;
   // Set, and entity_ null, while the wrapper stands over an entity whose
   // destructor ran when the wrapper came to it.
   Ptr<PtrInterface::NotifieeConst> going_;
   GenericAdapterLink* link_ = nullptr;
   Ptr<PtrInterface::NotifieeConst> adapter_;
   bool relays_;
   std::vector<Pending> pending_;
};

// The relay reactor of a wrapper, over the entity class's reactor interface
// N. A type's adapter derives from it and overrides each announced handler
// with one line: scalar(Attr::x), member(Attr::x, key) or whole(Attr::x).
template <class N>
class GenericAdapter : public N, public GenericAdapterLink {
public:
   using Notifier = typename N::Notifier;
   GenericAdapter(GenericIfEntity* wrapper, Entity& e) : wrapper_(wrapper) {
      this->isRegisteredNotifieeIs(true);
      this->notifierIs(Ptr<PtrInterface const>(&e));
      this->isWeakReferenceIs(true);
   }

   PtrInterface::NotifieeConst& reactor() noexcept override { return *this; }
   void wrapperIs(GenericIfEntity* wrapper) noexcept override { wrapper_ = wrapper; }

   // Adapter and wrapper switch together.
   void hasNotificationActiveIs(bool active) override {
      if (this->hasNotificationActive() == active) return;
      N::hasNotificationActiveIs(active);
      if (wrapper_ && !zombie()) wrapper_->hasNotificationActiveIs(active);
   }
   // Marking switches adapter and wrapper off; unmarking switches both on again.
   void zefDoZombieReactors(bool z) override {
      if (zombie() == z) return;
      bool const hasNotifier = this->zefNotifier() != nullptr;
      if (z) {
         if (hasNotifier) hasNotificationActiveIs(false);
         CountWord::setBits(this->countWordRef(), CountWord::markedForDeletion);
      } else {
         CountWord::clearBits(this->countWordRef(), CountWord::markedForDeletion);
         if (hasNotifier) hasNotificationActiveIs(true);
      }
   }
   // A listener's failure is handled by the wrapper, listener by listener.
   void onNotificationException(AttributeId) override {}
   void onZeroReferences() override { hasNotificationActiveIs(false); }

protected:
   static Notifier& self(Entity& e) { return static_cast<Notifier&>(e); }
   void scalar(AttrInfo const& a) {
      if (wrapper_ && wrapper_->relayHeard()) wrapper_->relayScalar(a.id);
   }
   template <class K>
   void member(AttrInfo const& a, K const& key) {
      if (wrapper_ && wrapper_->relayHeard()) wrapper_->relayMember(a.id, valueOf(key, wrapper_->isConst()));
   }
   void whole(AttrInfo const& a) {
      if (wrapper_ && wrapper_->relayHeard()) wrapper_->relayWhole(a.id);
   }

private:
   bool zombie() const noexcept { return (this->countWord() & CountWord::markedForDeletion) != 0; }
   GenericIfEntity* wrapper_;
};

// The adapter hook of a table: makes an adapter of class A on the entity.
template <class A>
Ptr<PtrInterface::NotifieeConst> genericAdapterOf(GenericIfEntity* wrapper, Entity& e) {
   return create<A>(wrapper, e);
}

// The cast hook of a table.
template <class X>
Entity* genericCast(PtrInterface* p) {
   return p ? static_cast<Entity*>(dynamic_cast<X*>(p)) : nullptr;
}

}  // namespace Zef
