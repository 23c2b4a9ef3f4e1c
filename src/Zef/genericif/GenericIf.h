#pragma once

// The untyped face of one entity or value. Code that knows no model type
// reads, writes, creates, deletes, counts, tests and iterates any attribute by
// its numeric id and an operation code, and hears every change of an entity
// through untyped listeners.
//
// Ownership: whoever asked a type descriptor for a wrapper owns it. An entity
// wrapper keeps its entity alive; the entity never keeps a wrapper alive.
// Every answer is a new counted generic value or wrapper, read-only exactly
// when the asking wrapper is, except iteration keys, which are always read-only.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/core/String.h>
#include <Zef/entity/Notifiee.h>

namespace Zef {

class ZefType;

class ZEF_EXPORT GenericIf : public PtrInterface {
public:
   // One operation on one attribute. A code above 127 modifies.
   struct AttributeOp {
      using OpId = std::int32_t;
      static constexpr OpId opGet = 0;                // read, or look one member up by key
      static constexpr OpId opMemberCount = 1;        // members of a collection
      static constexpr OpId opModificationCount = 2;  // the collection's modification counter
      static constexpr OpId opContains = 3;           // whether a member has the key
      static constexpr OpId opEquals = 100;           // value types: equality with the index
      static constexpr OpId opSet = 128;              // write, find-or-create, put key and value
      static constexpr OpId opDel = 129;              // delete a member or the single child
      AttributeId id;
      OpId op;
      constexpr bool modifying() const noexcept { return op > 127; }
   };
   class List_;
   class Listener;
   class IterState;
   class AttributeIteratorConst;

   // What attributeId answers for a name that the type does not have. It is
   // not 0, which is the id of the key attribute fwkKey.
   static constexpr AttributeId unknownAttributeId = std::numeric_limits<AttributeId>::min();

   bool isConst() const noexcept { return isConst_; }
   virtual ZefType const* type() const = 0;
   // What the wrapper holds, seen as type t: the value itself for a value
   // wrapper, the Entity const* for an entity wrapper (t may be one of the
   // entity's base types). Any other t raises the type error naming the
   // wrapper's own type. The pointer stays valid while the wrapper lives.
   virtual void const* voidPtrIs(ZefType const* t) const = 0;
   // The id of the attribute of that name registered on type(), or unknownAttributeId.
   virtual AttributeId attributeId(String8 const& name) const;
   // The one entry for reads and writes; see the operation codes above. The
   // read-only test comes first, before the id is looked at. The framework's
   // own answer for an attribute that nobody handles is the not-supported error.
   virtual Ptr<GenericIf> attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                      Ptr<GenericIf> const& value);
   virtual String8 strRep() const = 0;
   // A new wrapper of the same object with the same read-only flag.
   virtual Ptr<GenericIf> clone() const = 0;
   // Iterators over a collection attribute, from its first member or from the
   // member with the key (at its end at once when none has it). An id that is
   // no collection of the type gives an iterator at its end.
   virtual AttributeIteratorConst attributeIteratorConst(AttributeId id) const;
   virtual AttributeIteratorConst attributeIteratorKeyConst(AttributeId id,
                                                            Ptr<GenericIf const> const& key) const;

   // Untyped listeners, told in the order they were added. The wrapper holds
   // each one counted, so a listener must not hold its wrapper counted. A
   // listener that throws gets its own onNotificationException(id) and the
   // others are still told.
   void listenerIs(Ptr<Listener> const& listener);
   void listenerDel(Listener const* listener);
   std::size_t listeners() const noexcept { return listeners_.size(); }
   // Tells every listener now.
   void onAttribute(AttributeId id);
   void onAttribute(AttributeId id, Ptr<GenericIf const> const& key);

   // While changes are held back, an entity wrapper records what changed and
   // tells its listeners only when deliverHeldChanges() is called, on the
   // caller's thread. Releasing the hold delivers what is held.
   bool holdsChanges() const noexcept { return holdsChanges_; }
   void holdsChangesIs(bool hold);
   virtual void deliverHeldChanges();

   // Switching a wrapper off takes it out of its entity's announcements; on
   // again puts it back. Marking it a zombie switches it off, unmarking on.
   void hasNotificationActiveIs(bool active) override;
   bool hasNotificationActive() const noexcept { return notificationActive(); }
   virtual void zefDoZombieReactors(bool zombie);
   bool zefZombie() const noexcept { return (countWord() & CountWord::markedForDeletion) != 0; }

protected:
   // Constructor and destructor are inline: every answer is a new wrapper,
   // and a value wrapper's whole chain is then made and undone in one function.
   explicit GenericIf(bool isConst) noexcept : isConst_(isConst) {
      CountWord::setBits(countWordRef(), CountWord::notificationActive);
   }
   ~GenericIf() override;
   void zefZombieMarkIs(bool zombie) noexcept;
   // Raises the const error for a modifying code on a read-only wrapper.
   void checkWritable(AttributeOp const& op) const {
      if (op.modifying() && isConst_) refuseConst();
   }
   // The framework's refusal of an attribute that nobody handles: not supported,
   // named by the attribute's registered name or else its number.
   [[noreturn]] void refuse(AttributeOp const& op) const;

private:
   [[noreturn]] static void refuseConst();
   bool isConst_;
   bool holdsChanges_ = false;
   std::vector<Ptr<Listener>> listeners_;
};

// Hears the changes of a wrapped entity. Handlers default to nothing.
class ZEF_EXPORT GenericIf::Listener : public PtrInterface {
public:
   // The attribute as a whole has changed (a scalar, a reference, a single child,
   // or several members of a collection).
   virtual void onAttribute(AttributeId) {}
   // One member of a collection, named by its key, has come, changed or gone.
   virtual void onAttribute(AttributeId, Ptr<GenericIf const> const& /*key*/) {}
   // A handler of this listener threw while attribute id was announced.
   virtual void onNotificationException(AttributeId) {}

protected:
   Listener() noexcept = default;
   ~Listener() override;
};

inline GenericIf::~GenericIf() = default;

// A generic argument list: one generic value per constructor argument, key
// first, read by position. Arguments are shared, never copied.
class ZEF_EXPORT GenericIf::List_ final : public GenericIf {
public:
   using Queue = std::vector<Ptr<GenericIf>>;
   static ZefType* _fwkType();
   static Ptr<List_> listIs(std::initializer_list<Ptr<GenericIf>> arguments = {});

   explicit List_(Queue arguments) : GenericIf(false), queue_(std::move(arguments)) {}
   void argumentEnq(Ptr<GenericIf> argument) { queue_.push_back(std::move(argument)); }
   Queue const& arguments() const noexcept { return queue_; }

   ZefType const* type() const override;
   // For List_::_fwkType(): the Queue.
   void const* voidPtrIs(ZefType const* t) const override;
   String8 strRep() const override;
   Ptr<GenericIf> clone() const override;

private:
   ~List_() override;
   Queue queue_;
};

// The state of one iterator, made by a wrapper. It holds its entity and its
// current member, so neither goes while the iterator stands on it. Stepping an
// exhausted state does nothing.
class ZEF_EXPORT GenericIf::IterState {
public:
   virtual ~IterState();
   virtual bool nonNull() const = 0;
   virtual Ptr<GenericIf> obj() const = 0;
   virtual Ptr<GenericIf> key() const = 0;
   virtual void inc() = 0;
   virtual std::unique_ptr<IterState> clone() const = 0;
};

// An iterator over one collection attribute of a wrapped entity. Copies step
// independently; obj() and key() answer null at the end.
class ZEF_EXPORT GenericIf::AttributeIteratorConst {
public:
   AttributeIteratorConst() noexcept = default;
   AttributeIteratorConst(Ptr<GenericIf const> owner, AttributeId id,
                          std::unique_ptr<IterState> state) noexcept;
   AttributeIteratorConst(AttributeIteratorConst const& o);
   AttributeIteratorConst(AttributeIteratorConst&&) noexcept = default;
   AttributeIteratorConst& operator=(AttributeIteratorConst const& o);
   AttributeIteratorConst& operator=(AttributeIteratorConst&&) noexcept = default;
   ~AttributeIteratorConst();

   AttributeId attributeId() const noexcept { return id_; }
   bool nonNull() const { return state_ && state_->nonNull(); }
   explicit operator bool() const { return nonNull(); }
   // The current member's wrapper (or value), with the owner's read-only flag.
   Ptr<GenericIf> obj() const { return state_ ? state_->obj() : nullptr; }
   // The current member's key, always read-only.
   Ptr<GenericIf const> key() const { return state_ ? Ptr<GenericIf const>(state_->key()) : nullptr; }
   void inc() {
      if (state_) state_->inc();
   }
   AttributeIteratorConst& operator++() {
      inc();
      return *this;
   }

private:
   Ptr<GenericIf const> owner_;
   AttributeId id_ = 0;
   std::unique_ptr<IterState> state_;
};

}  // namespace Zef
