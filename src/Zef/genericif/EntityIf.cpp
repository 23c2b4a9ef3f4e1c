#include <Zef/genericif/EntityIf.h>

#include <algorithm>

#include <Zef/core/HashMap.h>
#include <Zef/genericif/Exception.h>
#include <Zef/type/Reference.h>

// The algorithms of every entity wrapper, by kind of attribute. The order of
// the checks is part of the behaviour: the read-only test first, then, for
// attributes without a key, the index before the code, and for collections
// the code before anything else. Within one code the index is read before the
// value, and both before the model operation runs.

namespace Zef {

namespace {

using Op = GenericIf::AttributeOp;

[[noreturn]] void notSupported(GenericRow const& r, Op const& op) {
   throwOpNotSupportedException(r.name, op.op);
}

void noIndex(GenericRow const& r, GenericIf const* index) {
   if (index) throwBadIndexAttrException(r.name);
}

void const* keyOf(GenericRow const& r, GenericIf const* index) {
   if (!index) throwTypeException(r.keyName);
   return index->voidPtrIs(r.keyType());
}

// The argument list of a new member or child, read into args.
ArgumentReader readArgs(GenericRow const& r, GenericIf const* value, void const* (&args)[2]) {
   ArgumentReader reader(value);
   for (std::uint8_t i = 0; i < r.argCount; ++i) args[i] = reader.next(r.argNames[i], r.argTypes[i]());
   reader.finish(r.name);
   return reader;
}

Ptr<GenericIf> count(HashMapGeneric const& map, Op const& op, bool isConst) {
   std::uint32_t const n = op.op == Op::opMemberCount ? map.size() : map.modificationCount();
   return valueOf(n, isConst);
}

// Key attributes, scalars, references and single children: the index is tested first.
Ptr<GenericIf> plainOp(GenericRow const& r, Entity& e, Op const& op, GenericIf const* index, GenericIf* value,
                       bool isConst) {
   noIndex(r, index);
   switch (op.op) {
      case Op::opGet:
         e.zefAccessCountInc();
         return r.ops.get(e, nullptr, isConst);
      case Op::opSet:
         if (r.kind == GenericKind::scalar) {
            if (!value) throwTypeException(r.name);
            r.ops.set(e, nullptr, value->voidPtrIs(r.valueType()));
            return nullptr;
         }
         if (r.kind == GenericKind::reference) {
            r.ops.set(e, nullptr, value ? value->voidPtrIs(r.valueType()) : nullptr);
            return nullptr;
         }
         if (r.kind == GenericKind::single) {
            void const* args[2] = {nullptr, nullptr};
            ArgumentReader const hold = readArgs(r, value, args);
            return r.ops.make(e, args, isConst);
         }
         break;
      case Op::opDel:
         if (r.kind == GenericKind::single) return r.ops.del(e, nullptr, isConst);
         break;
      default:
         break;
   }
   notSupported(r, op);
}

// Collections: the code decides first.
Ptr<GenericIf> collectionOp(GenericRow const& r, Entity& e, Op const& op, GenericIf const* index,
                            GenericIf* value, bool isConst) {
   switch (op.op) {
      case Op::opMemberCount:
      case Op::opModificationCount:
         return count(r.ops.map(e), op, isConst);
      case Op::opGet: {
         void const* k = keyOf(r, index);
         e.zefAccessCountInc();
         return r.ops.get(e, k, isConst);
      }
      case Op::opContains:
         return valueOf(r.ops.contains(e, keyOf(r, index)), isConst);
      case Op::opSet:
         if (r.kind == GenericKind::children) {
            noIndex(r, index);
            void const* args[2] = {nullptr, nullptr};
            ArgumentReader const hold = readArgs(r, value, args);
            return r.ops.make(e, args, isConst);
         } else {
            void const* k = keyOf(r, index);
            if (r.kind == GenericKind::values) {
               if (!value) throwTypeException(r.name);
               r.ops.set(e, k, value->voidPtrIs(r.valueType()));
            } else {
               r.ops.set(e, k, value ? value->voidPtrIs(r.valueType()) : nullptr);
            }
            return nullptr;
         }
      case Op::opDel:
         return r.ops.del(e, keyOf(r, index), isConst);
      default:
         notSupported(r, op);
   }
}

// A view: a look-up only, which counts nothing.
Ptr<GenericIf> viewOp(GenericRow const& r, Entity& e, Op const& op, GenericIf const* index, bool isConst) {
   if (op.op != Op::opGet) notSupported(r, op);
   return r.ops.get(e, keyOf(r, index), isConst);
}

// The operation on the row, by the row's kind.
inline Ptr<GenericIf> runOp(GenericRow const& r, Entity& e, Op const& op, GenericIf const* index,
                            GenericIf* value, bool isConst) {
   if (isCollection(r.kind)) return collectionOp(r, e, op, index, value, isConst);
   if (r.kind == GenericKind::view) return viewOp(r, e, op, index, isConst);
   return plainOp(r, e, op, index, value, isConst);
}

// Watches an entity without counting it and hears nothing: the entity clears
// its notifier when it is destroyed.
class Watch final : public Entity::NotifieeConst {
public:
   explicit Watch(Entity& e) {
      isWeakReferenceIs(true);
      notifierIs(Ptr<PtrInterface const>(&e));
   }
};

// Whether e's destructor runs, so that a counted hold would outlive it.
inline bool destroying(Entity const* e) noexcept {
   return e && (e->countWord() & CountWord::pinned) && e->zefDestroying();
}

GenericRow const* walkRows(GenericEntityType const* t, AttributeId id) noexcept {
   for (; t; t = t->base) {
      for (GenericRow const& r : t->rows) {
         if (r.id == id) return &r;
      }
   }
   return nullptr;
}

inline GenericRow const* findRow(GenericEntityType const* t, AttributeId id) noexcept {
   // Rows usually stand in id order without gaps from the first: try the
   // place the id would have there first.
   if (!t->rows.empty()) {
      std::uint32_t const at =
          static_cast<std::uint32_t>(id) - static_cast<std::uint32_t>(t->rows.front().id);
      if (at < t->rows.size() && t->rows[at].id == id) return &t->rows[at];
   }
   return walkRows(t, id);
}

}  // namespace

Ptr<GenericIfEntity> GenericIfEntity::wrap(GenericEntityType const& table, PtrInterface* p, bool isConst) {
   return create<GenericIfEntity>(table, table.cast(p), isConst, true);
}

GenericIfEntity::GenericIfEntity(GenericEntityType const& table, Entity* entity, bool isConst, bool relays)
    : GenericIf(isConst), table_(&table), entity_(destroying(entity) ? nullptr : entity), relays_(relays) {
   if (entity && !entity_) [[unlikely]]
      going_ = create<Watch>(*entity);
   adapterIs(entity);
}

void GenericIfEntity::entityIs(Entity* e) {
   if (destroying(e)) [[unlikely]] {
      entity_ = nullptr;
      going_ = create<Watch>(*e);
      return;
   }
   entity_ = e;
   going_ = nullptr;
}

Entity* GenericIfEntity::goingEntity() const noexcept {
   if (!going_) return nullptr;
   return const_cast<Entity*>(static_cast<Entity const*>(going_->zefNotifier()));
}

Entity& GenericIfEntity::goingEntityOrThrow() const {
   Entity* e = goingEntity();
   if (!e) throwTypeException(table_->name);
   return *e;
}

GenericIfEntity::~GenericIfEntity() { adapterIs(nullptr); }

void GenericIfEntity::adapterIs(Entity* e) {
   if (link_) {
      link_->reactor().notifierIs(nullptr);
      link_->wrapperIs(nullptr);
      link_ = nullptr;
      adapter_ = nullptr;
   }
   if (!e || !relays_) return;
   GenericEntityType const* t = table_;
   while (t && !t->adapter) t = t->base;
   if (!t) return;
   adapter_ = t->adapter(this, *e);
   link_ = dynamic_cast<GenericAdapterLink*>(adapter_.ptr());
   if (!hasNotificationActive()) adapter_->hasNotificationActiveIs(false);
}

PtrInterface::NotifieeConst const* GenericIfEntity::adapter() const noexcept { return adapter_.ptr(); }

// Inline, as row() below: both stand on the way of every operation.
inline Entity& GenericIfEntity::entity() const {
   if (!entity_) [[unlikely]]
      return goingEntityOrThrow();
   return *entity_;
}

inline GenericRow const* GenericIfEntity::row(AttributeId id) const noexcept { return findRow(table_, id); }

ZefType const* GenericIfEntity::type() const { return table_->type(); }

void const* GenericIfEntity::voidPtrIs(ZefType const* t) const {
   for (GenericEntityType const* level = table_; level; level = level->base) {
      if (level->type() == t) return static_cast<Entity const*>(&entity());
   }
   throwTypeException(table_->name);
}

// Inline: the way of every operation, with the entity found.
[[gnu::always_inline]] inline Ptr<GenericIf> GenericIfEntity::attributeOpOn(Entity& e, AttributeOp const& op,
                                                                            Ptr<GenericIf const> const& index,
                                                                            Ptr<GenericIf> const& value) {
   GenericRow const* r = row(op.id);
   if (!r) refuse(op);
   // A read runs no reactor, so nothing can drop the wrapper or the entity
   // while it runs; a modifying operation holds both.
   if (!op.modifying()) return runOp(*r, e, op, index.ptr(), value.ptr(), isConst());
   Ptr<GenericIf> hold(this);
   Ptr<Entity> holdEntity(&e);
   return runOp(*r, e, op, index.ptr(), value.ptr(), isConst());
}

Ptr<GenericIf> GenericIfEntity::goingAttributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                                 Ptr<GenericIf> const& value) {
   return attributeOpOn(goingEntityOrThrow(), op, index, value);
}

Ptr<GenericIf> GenericIfEntity::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                            Ptr<GenericIf> const& value) {
   checkWritable(op);
   // A wrapper without a counted entity (none, or one that was going) leaves
   // by a call of its own, so that every other operation's way stays short.
   if (!entity_) [[unlikely]]
      return goingAttributeOp(op, index, value);
   return attributeOpOn(*entity_, op, index, value);
}

String8 GenericIfEntity::strRep() const { return valueToStrepOfRawPtr(obj()); }

Ptr<GenericIf> GenericIfEntity::clone() const {
   return create<GenericIfEntity>(*table_, obj(), isConst(), relays_);
}

GenericIf::AttributeIteratorConst GenericIfEntity::attributeIteratorConst(AttributeId id) const {
   Entity& e = entity();
   GenericRow const* r = row(id);
   if (!r || !r->ops.iterate || !entity_) return GenericIf::attributeIteratorConst(id);
   return AttributeIteratorConst(Ptr<GenericIf const>(this), id,
                                 r->ops.iterate(Ptr<Entity>(&e), nullptr, isConst()));
}

GenericIf::AttributeIteratorConst GenericIfEntity::attributeIteratorKeyConst(
    AttributeId id, Ptr<GenericIf const> const& key) const {
   Entity& e = entity();
   GenericRow const* r = row(id);
   if (!r || !r->ops.iterate) return GenericIf::attributeIteratorKeyConst(id, key);
   void const* k = keyOf(*r, key.ptr());
   if (!entity_) return GenericIf::attributeIteratorKeyConst(id, key);
   return AttributeIteratorConst(Ptr<GenericIf const>(this), id,
                                 r->ops.iterate(Ptr<Entity>(&e), k, isConst()));
}

Ptr<GenericIf> GenericIfEntity::baseGenericIf() const {
   if (!table_->base) return nullptr;
   return create<GenericIfEntity>(*table_->base, obj(), isConst(), false);
}

void GenericIfEntity::notifierIs(PtrInterface* p) {
   Entity* next = table_->cast(p);
   if (next == obj()) return;
   Ptr<Entity> const old = entity_;  // kept until the adapter has left it
   if (link_ && next) {
      link_->reactor().notifierIs(Ptr<PtrInterface const>(next));
   } else {
      adapterIs(next);
   }
   entityIs(next);
}

void GenericIfEntity::hasNotificationActiveIs(bool active) {
   if (hasNotificationActive() == active) return;
   GenericIf::hasNotificationActiveIs(active);
   if (adapter_) adapter_->hasNotificationActiveIs(active);
}

void GenericIfEntity::zefDoZombieReactors(bool zombie) {
   if (zombie == zefZombie()) return;
   if (link_) link_->zefDoZombieReactors(zombie);
   zefZombieMarkIs(zombie);
   hasNotificationActiveIs(!zombie);
}

GenericIfEntity::Pending& GenericIfEntity::pending(AttributeId id) {
   auto it = std::lower_bound(pending_.begin(), pending_.end(), id,
                              [](Pending const& p, AttributeId i) { return p.id < i; });
   if (it == pending_.end() || it->id != id) it = pending_.insert(it, Pending{id, 0, nullptr});
   return *it;
}

void GenericIfEntity::relayScalar(AttributeId id) {
   Ptr<GenericIf> hold(this);
   Ptr<Entity> holdEntity(entity_);
   if (holdsChanges()) {
      pending(id).count = 1;
      return;
   }
   onAttribute(id);
}

void GenericIfEntity::relayMember(AttributeId id, Ptr<GenericIf const> const& key) {
   Ptr<GenericIf> hold(this);
   Ptr<Entity> holdEntity(entity_);
   if (holdsChanges()) {
      // A second change of the same collection is told as a change of the whole.
      Pending& p = pending(id);
      if (p.count == 0) {
         p.key = key;
         p.count = 1;
      } else {
         p.count = 2;
         p.key = nullptr;
      }
      return;
   }
   onAttribute(id, key);
}

void GenericIfEntity::relayWhole(AttributeId id) {
   Ptr<GenericIf> hold(this);
   Ptr<Entity> holdEntity(entity_);
   onAttribute(id);
}

void GenericIfEntity::deliverHeldChanges() {
   Ptr<GenericIf> hold(this);
   Ptr<Entity> holdEntity(entity_);
   // Taken first, so that changes made by a listener meanwhile are held for the next delivery.
   std::vector<Pending> due;
   due.swap(pending_);
   for (Pending& p : due) {
      if (p.count == 0) continue;
      if (p.count == 1 && p.key) {
         onAttribute(p.id, p.key);
      } else {
         onAttribute(p.id);
      }
   }
}

}  // namespace Zef
