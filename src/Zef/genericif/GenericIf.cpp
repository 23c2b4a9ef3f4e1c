/*
 * Supplies the behaviour that wrappers inherit when they override nothing: attribute operations
 * are refused, iterators start at their end, and changes go to the untyped listeners. Both
 * onAttribute overloads go through tell, which works on a snapshot of the listener list. The rest
 * implements copying of iterators and the argument list type List_.
 */
#include <Zef/genericif/GenericIf.h>

#include <algorithm>

#include <Zef/core/Release.h>
#include <Zef/genericif/Exception.h>
#include <Zef/type/Text.h>
#include <Zef/type/Type.h>

namespace Zef {

namespace {
constexpr char constText[] = "attempting to modify a const instance";
}

AttributeId GenericIf::attributeId(String8 const& name) const {
   ZefType const* t = type();
   if (!t) return unknownAttributeId;
   ZefAttr const* a = t->type_Attr()->find(Name(name));
   return a ? a->id() : unknownAttributeId;
}

void GenericIf::refuseConst() { throwConstException(constText); }

// Uses the registered name if there is one, else the number. The cast through 32 bits keeps a
// negative id from being sign-extended: -1 is passed on as 4294967295.
void GenericIf::refuse(AttributeOp const& op) const {
   ZefType const* t = type();
   ZefAttr const* a = t ? t->attribute(op.id) : nullptr;
   if (a) throwOpNotSupportedException(a->name().stdString().c_str(), op.op);
   throwOpNotSupportedException(
       valueToStrep(static_cast<unsigned long long>(static_cast<std::uint32_t>(op.id))).stdString().c_str(),
       op.op);
}

Ptr<GenericIf> GenericIf::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const&,
                                      Ptr<GenericIf> const&) {
   // On a read-only wrapper opSet (128) therefore raises the const error, while opGet (0) passes
   // this test and gets the not-supported error. Nothing is returned because refuse never returns.
   checkWritable(op);
   refuse(op);
}

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorConst(AttributeId id) const {
   // The null state is what makes the iterator stand at its end; it still holds this wrapper
   // counted.
   return AttributeIteratorConst(Ptr<GenericIf const>(this), id, nullptr);
}

GenericIf::AttributeIteratorConst GenericIf::attributeIteratorKeyConst(AttributeId id,
                                                                       Ptr<GenericIf const> const&) const {
   return AttributeIteratorConst(Ptr<GenericIf const>(this), id, nullptr);
}

void GenericIf::listenerIs(Ptr<Listener> const& listener) {
   if (!listener) return;
   // A listener is entered at most once, so listenerDel needs to erase only one entry.
   if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
   listeners_.push_back(listener);
}

void GenericIf::listenerDel(Listener const* listener) {
   auto it = std::find_if(listeners_.begin(), listeners_.end(),
                          [listener](Ptr<Listener> const& l) { return l.ptr() == listener; });
   if (it != listeners_.end()) listeners_.erase(it);
}

namespace {
// Tells each listener of a snapshot; one that throws gets its exception hook
// and the others are still told.
template <class Call>
void tell(std::vector<Ptr<GenericIf::Listener>> const& listeners, AttributeId id, Call call) {
   if (listeners.empty()) return;
   // A copy: a listener may add or remove listeners while it is told.
   // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
   std::vector<Ptr<GenericIf::Listener>> const snapshot = listeners;
   for (auto const& l : snapshot) {
      try {
         call(*l);
      } catch (...) {
         try {
            l->onNotificationException(id);
         } catch (...) {
            // An exception from the hook itself ends the round and reaches the caller, leaving
            // later listeners untold. While a release is active it is swallowed and the loop goes
            // on.
            if (!Releasing::active()) throw;
         }
      }
   }
}
}  // namespace

void GenericIf::onAttribute(AttributeId id) {
   // Keeps the wrapper alive for the whole round, since a handler may drop the last other
   // reference to it.
   Ptr<GenericIf> hold(this);
   tell(listeners_, id, [id](Listener& l) { l.onAttribute(id); });
}

void GenericIf::onAttribute(AttributeId id, Ptr<GenericIf const> const& key) {
   Ptr<GenericIf> hold(this);
   tell(listeners_, id, [id, &key](Listener& l) { l.onAttribute(id, key); });
}

void GenericIf::holdsChangesIs(bool hold) {
   if (hold == holdsChanges_) return;
   // The flag changes before delivery, so an override of deliverHeldChanges already sees the hold
   // released. Repeating the same value delivers nothing.
   holdsChanges_ = hold;
   if (!hold) deliverHeldChanges();
}

// The base records no changes, so it has nothing to deliver.
void GenericIf::deliverHeldChanges() {}

void GenericIf::hasNotificationActiveIs(bool active) { PtrInterface::hasNotificationActiveIs(active); }

void GenericIf::zefDoZombieReactors(bool zombie) {
   if (zombie == zefZombie()) return;
   // The mark is set before the virtual call, so an override of hasNotificationActiveIs sees the
   // new zombie state.
   zefZombieMarkIs(zombie);
   hasNotificationActiveIs(!zombie);
}

void GenericIf::zefZombieMarkIs(bool zombie) noexcept {
   if (zombie) {
      CountWord::setBits(countWordRef(), CountWord::markedForDeletion);
   } else {
      CountWord::clearBits(countWordRef(), CountWord::markedForDeletion);
   }
}

GenericIf::Listener::~Listener() = default;
GenericIf::IterState::~IterState() = default;

GenericIf::AttributeIteratorConst::AttributeIteratorConst(Ptr<GenericIf const> owner, AttributeId id,
                                                          std::unique_ptr<IterState> state) noexcept
    : owner_(std::move(owner)), id_(id), state_(std::move(state)) {}

// Cloning the state lets the copy step on its own; a null state stays null.
GenericIf::AttributeIteratorConst::AttributeIteratorConst(AttributeIteratorConst const& o)
    : owner_(o.owner_), id_(o.id_), state_(o.state_ ? o.state_->clone() : nullptr) {}

GenericIf::AttributeIteratorConst& GenericIf::AttributeIteratorConst::operator=(
    AttributeIteratorConst const& o) {
   // The copy is completed before the move, so if clone throws, this iterator is unchanged.
   if (this != &o) *this = AttributeIteratorConst(o);
   return *this;
}

GenericIf::AttributeIteratorConst::~AttributeIteratorConst() = default;

// ---- argument lists --------------------------------------------------------

namespace {
class ListType final : public ZefType {
public:
   ListType() : ZefType(Name("List"), nullptr, nullptr, {}) {}
};
}  // namespace

ZefType* GenericIf::List_::_fwkType() {
   // One descriptor serves every list, which is why voidPtrIs can compare plain pointers.
   static ZefType* cache = nullptr;
   return lazyType<ListType>(cache, nullptr);
}

Ptr<GenericIf::List_> GenericIf::List_::listIs(std::initializer_list<Ptr<GenericIf>> arguments) {
   return create<List_>(Queue(arguments));
}

GenericIf::List_::~List_() = default;

ZefType const* GenericIf::List_::type() const { return _fwkType(); }

void const* GenericIf::List_::voidPtrIs(ZefType const* t) const {
   if (t != _fwkType()) throwTypeException("Zef::GenericIf::List_");
   return &queue_;
}

// A null argument prints as None: an argument whose text is 7 followed by a null gives (7, None),
// and an empty list gives ().
String8 GenericIf::List_::strRep() const {
   String8 text("(");
   for (std::size_t i = 0; i < queue_.size(); ++i) {
      if (i) text = text + ", ";
      text = text + (queue_[i] ? queue_[i]->strRep() : String8("None"));
   }
   return text + ")";
}

// The new list has its own queue but shares the arguments, so a later argumentEnq on one does not
// lengthen the other. Listeners are not carried over.
Ptr<GenericIf> GenericIf::List_::clone() const { return create<List_>(queue_); }

}  // namespace Zef
