#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include <Zef/core/Export.h>

namespace Zef {

class ZefType;

// The count word shared by every counted object:
//   bits 0..28  the number of references; bit 28, the top one, is set only on
//               a lasting object (below): an ordinary object's count is refused
//               before it reaches 2^28
//   bit 29      a reactor's notification is active
//   bit 30      pinned: while set, no decrement releases the object
//   bit 31      marked for deletion (reserved for the runtime)
// An object is released when a decrement leaves (word & releaseMask) at zero.
struct ZEF_EXPORT VFPtrInterface {
   // When set, every change of a count word is an atomic read-modify-write.
   // Set it before objects are shared between threads.
   static bool enableThreadSafePointers;
};

namespace CountWord {
inline constexpr std::uint32_t countMask = 0x1fffffffu;
inline constexpr std::uint32_t notificationActive = 0x20000000u;
inline constexpr std::uint32_t pinned = 0x40000000u;
inline constexpr std::uint32_t markedForDeletion = 0x80000000u;
inline constexpr std::uint32_t releaseMask = 0x5fffffffu;
// A lasting object (a type descriptor) holds this many references more than
// anybody can take, and its count word is never written again: every thread
// may copy and drop pointers to it, with or without thread-safe pointers, and
// none writes to it. An ordinary object is kept from 2^28 references: the
// reference that would reach it ends the process (tooManyReferences), since
// a count that reached the flag would make the object outlive its last one.
inline constexpr std::uint32_t lasting = 0x10000000u;
[[noreturn, gnu::cold]] ZEF_EXPORT void tooManyReferences() noexcept;

// With the switch read by the caller, so that a run of changes reads it once.
inline std::uint32_t add(std::uint32_t& word, std::uint32_t delta, bool atomic) noexcept {
   if (atomic)
      return std::atomic_ref<std::uint32_t>(word).fetch_add(delta, std::memory_order_relaxed) + delta;
   return word += delta;
}
inline std::uint32_t sub(std::uint32_t& word, std::uint32_t delta, bool atomic) noexcept {
   if (atomic)
      return std::atomic_ref<std::uint32_t>(word).fetch_sub(delta, std::memory_order_acq_rel) - delta;
   return word -= delta;
}
inline std::uint32_t add(std::uint32_t& word, std::uint32_t delta) noexcept {
   return add(word, delta, VFPtrInterface::enableThreadSafePointers);
}
inline std::uint32_t sub(std::uint32_t& word, std::uint32_t delta) noexcept {
   return sub(word, delta, VFPtrInterface::enableThreadSafePointers);
}
inline std::uint32_t setBits(std::uint32_t& word, std::uint32_t bits) noexcept {
   if (VFPtrInterface::enableThreadSafePointers) {
      return std::atomic_ref<std::uint32_t>(word).fetch_or(bits, std::memory_order_acq_rel) | bits;
   }
   return word |= bits;
}
inline std::uint32_t clearBits(std::uint32_t& word, std::uint32_t bits) noexcept {
   if (VFPtrInterface::enableThreadSafePointers) {
      return std::atomic_ref<std::uint32_t>(word).fetch_and(~bits, std::memory_order_acq_rel) & ~bits;
   }
   return word &= ~bits;
}
}  // namespace CountWord

template <class T>
class Ptr;
class Entity;
class HashMember;
class PtrInterface;
class ZefAttr;

namespace detail {
// Whether a T* may point to a lasting object: T is a descriptor or an
// attribute, or a base they share with ordinary objects. Only then does
// dropping a reference test the lasting flag; every other count is kept
// from the flag, so that it never needs the test.
template <class T, class U = std::remove_cv_t<T>>
inline constexpr bool mayLast =
    std::is_same_v<U, PtrInterface> || std::is_same_v<U, HashMember> || std::is_same_v<U, Entity> ||
    std::is_base_of_v<ZefType, U> || std::is_base_of_v<ZefAttr, U>;
}  // namespace detail

// Base of every counted object. However it was made, an object goes with its
// last reference.
//
// Made with Zef::create<T>(...), an object is pinned while its constructor
// runs, so a temporary Ptr taken inside the constructor never releases the
// half-built object; create unpins it once the first lasting reference is
// held. Only that object is pinned: another counted object made with new while
// it is built (by a base class, say) is not. Made with new, an object is not
// pinned: its count starts at 0 and the first
// Ptr that takes it owns it. A class whose constructor hands out references
// to its own object (to a reactor, to a child as its parent) must therefore be
// made with create.
class ZEF_EXPORT PtrInterface {
public:
   class NotifieeConst;
   class Notifiee;

   void referencesInc() const noexcept { referencesInc(VFPtrInterface::enableThreadSafePointers); }
   // Drops one reference; releases the object when the count runs out.
   // Answers the masked new word, 0 when the release was started.
   std::uint32_t referencesDec() const { return referencesDec(VFPtrInterface::enableThreadSafePointers); }
   // The same, with the thread-safety switch as the caller read it.
   // Without thread-safe pointers, the word is read once and plainly: a
   // lasting object's word is never written, so threads that read it at once
   // do not race, and any other object belongs to one thread.
   // The flag is tested on the new word: an ordinary object's count stops
   // before it, and a lasting object's word is left as it was.
   void referencesInc(bool atomic) const noexcept {
      if (atomic) {
         if (!lasting() && (CountWord::add(refs_, 1, true) & CountWord::lasting))
            CountWord::tooManyReferences();
      } else if (std::uint32_t const word = refs_ + 1; !(word & CountWord::lasting)) [[likely]] {
         refs_ = word;
      } else if (!(refs_ & CountWord::lasting)) {
         CountWord::tooManyReferences();
      }
   }
   std::uint32_t referencesDec(bool atomic) const {
      std::uint32_t word;
      if (atomic) {
         if (lasting()) return refs_ & CountWord::releaseMask;
         word = CountWord::sub(refs_, 1, true) & CountWord::releaseMask;
      } else {
         word = refs_;
         if (word & CountWord::lasting) return word & CountWord::releaseMask;
         refs_ = --word;
         word &= CountWord::releaseMask;
      }
      if (word == 0) handleZeroRef();
      return word;
   }
   // The same for an object that is never made lasting (a reactor, an entity
   // being announced, the target of a Ptr whose type cannot be a
   // descriptor's): no test of the lasting bit. Made lasting all the same, it
   // still lives, since its word never falls to zero.
   void zefCountInc(bool atomic) const noexcept { CountWord::add(refs_, 1, atomic); }
   std::uint32_t zefCountDec(bool atomic) const {
      std::uint32_t const word = CountWord::sub(refs_, 1, atomic) & CountWord::releaseMask;
      if (word == 0) handleZeroRef();
      return word;
   }
   // Makes the object lasting: it lives until exit and its count word is
   // never written again. Call it before the object is shared between threads.
   void referencesLeak() const noexcept {
      if (!lasting()) CountWord::setBits(refs_, CountWord::lasting);
   }
   // Whether the object's destructor runs on this thread: its release passed
   // the zero-reference hook and nobody kept it. Nothing can keep it now: a
   // reference taken meanwhile (by a reactor that hears what the destructor
   // announces) must be dropped before the destructor returns, and a holder
   // that may outlive the object watches it weakly instead, as a reactor
   // does, whose notifier becomes null when the object goes. Only a pinned
   // object can be in its destructor; test the pin first where cost counts.
   bool zefDestroying() const noexcept;
   bool lasting() const noexcept {
      std::uint32_t const word = std::atomic_ref<std::uint32_t>(refs_).load(std::memory_order_relaxed);
      return (word & CountWord::lasting) != 0;
   }
   std::uint32_t references() const noexcept { return refs_ & CountWord::countMask; }
   std::uint32_t countWord() const noexcept { return refs_; }

   virtual void hasNotificationActiveIs(bool active);
   virtual unsigned zefAuditErrors(unsigned depth) const;
   virtual unsigned auditErrors(unsigned depth) const;
   // Called when the last reference is dropped, before the object is destroyed.
   // An override may take a new reference; the object then survives.
   virtual void zeroReferencesIs(bool);
   virtual ZefType const* fwkType() const;

   PtrInterface(PtrInterface const&) = delete;
   PtrInterface& operator=(PtrInterface const&) = delete;

protected:
   PtrInterface() noexcept : refs_(zefTakeCreation(this) ? CountWord::pinned : 0u) {}
   // Inline, so that a derived destructor in any library ends here without a call.
   virtual ~PtrInterface() = default;
   bool notificationActive() const noexcept { return (refs_ & CountWord::notificationActive) != 0; }
   std::uint32_t& countWordRef() const noexcept { return refs_; }

private:
   template <class T, class... A>
   friend Ptr<T> create(A&&... args);
   // Marks, on this thread, the storage in which create is building an
   // object. The first PtrInterface constructor that runs inside that storage
   // takes the mark; one that runs elsewhere (an object a base class makes
   // with new) leaves it. The guard restores the mark it found, so that a
   // create nested in the constructor of another leaves that one's mark alone.
   class ZEF_EXPORT Creation {
   public:
      Creation(void const* storage, std::size_t size) noexcept;
      ~Creation();
      Creation(Creation const&) = delete;
      Creation& operator=(Creation const&) = delete;

   private:
      std::uintptr_t const outerBegin_;
      std::uintptr_t const outerEnd_;
   };
   // Whether `self` lies in the marked storage; if so, clears the mark.
   static bool zefTakeCreation(void const* self) noexcept;
   // Runs zeroReferencesIs() while pinned, then destroys the object unless
   // somebody took a new reference meanwhile. It allocates nothing, so that a
   // release inside a destructor cannot fail.
   void handleZeroRef() const;
   void unpin() const noexcept { CountWord::clearBits(refs_, CountWord::pinned); }

   // The next object waiting to be destroyed on this thread (see Ptr.cpp);
   // used only while this one waits. Before the count word, so that a derived
   // class can still put a 32-bit member beside the count.
   mutable PtrInterface* nextWaiting_ = nullptr;
   mutable std::uint32_t refs_;
};

// A counted pointer: one raw pointer, each non-null Ptr holding one reference.
template <class T>
class Ptr {
public:
   using element_type = T;

   constexpr Ptr() noexcept = default;
   constexpr Ptr(std::nullptr_t) noexcept {}
   Ptr(T* p) noexcept : p_(p) {
      if (p_) p_->referencesInc();
   }
   Ptr(Ptr const& o) noexcept : Ptr(o.p_) {}
   Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
   template <class U>
   requires std::is_convertible_v<U*, T*> Ptr(Ptr<U> const& o)
   noexcept : Ptr(o.ptr()) {}
   template <class U>
   requires std::is_convertible_v<U*, T*> Ptr(Ptr<U>&& o)
   noexcept : p_(o.release()) {}
   ~Ptr() {
      if (p_) drop(p_);
   }

   Ptr& operator=(Ptr const& o) {
      ptrAssign(o.p_);
      return *this;
   }
   Ptr& operator=(Ptr&& o) noexcept {
      if (this != &o) {
         T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
         if (old) drop(old);
      }
      return *this;
   }
   Ptr& operator=(T* p) {
      ptrAssign(p);
      return *this;
   }
   Ptr& operator=(std::nullptr_t) {
      ptrAssign(nullptr);
      return *this;
   }

   // The new target is referenced before the old one is dropped, so assigning
   // a pointer that only the old target keeps alive is safe.
   void ptrAssign(T* p) {
      if (p == p_) return;
      if (p) p->referencesInc();
      T* old = std::exchange(p_, p);
      if (old) drop(old);
   }

   T* ptr() const noexcept { return p_; }
   T* operator->() const noexcept { return p_; }
   T& operator*() const noexcept { return *p_; }
   explicit operator bool() const noexcept { return p_ != nullptr; }
   // Hands the reference to the caller.
   [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }

   friend bool operator==(Ptr const& a, Ptr const& b) noexcept { return a.p_ == b.p_; }
   friend bool operator==(Ptr const& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
   static void drop(T* p) {
      if constexpr (detail::mayLast<T>) {
         p->referencesDec();
      } else {
         p->zefCountDec(VFPtrInterface::enableThreadSafePointers);
      }
   }
   T* p_ = nullptr;
};

template <class T, class U>
bool operator==(Ptr<T> const& a, Ptr<U> const& b) noexcept {
   return a.ptr() == b.ptr();
}

[[noreturn]] ZEF_EXPORT void throwRangeException(char const* message);

// A Ptr that is never null; building one from null throws RangeException "null ValidPtr".
template <class T>
class ValidPtr : public Ptr<T> {
public:
   ValidPtr(Ptr<T> const& p) : Ptr<T>(p) { check(); }
   ValidPtr(Ptr<T>&& p) : Ptr<T>(std::move(p)) { check(); }
   ValidPtr(T* p) : Ptr<T>(p) { check(); }
   template <class U>
   requires std::is_convertible_v<U*, T*> ValidPtr(Ptr<U> const& p) : Ptr<T>(p) { check(); }

private:
   void check() const {
      if (!this->ptr()) throwRangeException("null ValidPtr");
   }
};

namespace detail {
// The storage of one T, from T's own allocation function where it has one,
// as `new T` would take it, so that the object's release gives it back there.
template <class T>
void* storageFor() {
   static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                 "create makes objects of ordinary alignment");
   if constexpr (requires { T::operator new(sizeof(T)); }) {
      return T::operator new(sizeof(T));
   } else {
      return ::operator new(sizeof(T));
   }
}
// Gives back the storage of a T whose constructor failed, as `new T` would.
template <class T>
void freeStorageFor(void* storage) noexcept {
   if constexpr (requires(void* p) { T::operator delete(p); }) {
      T::operator delete(storage);
   } else if constexpr (requires(void* p) { T::operator delete(p, sizeof(T)); }) {
      T::operator delete(storage, sizeof(T));
   } else {
      ::operator delete(storage);
   }
}
}  // namespace detail

// Makes a counted object. The object is pinned until its constructor has
// returned and the first lasting reference is held. Its storage is taken
// first, so that the pin goes to the object built there and to no other.
template <class T, class... A>
Ptr<T> create(A&&... args) {
   void* const storage = detail::storageFor<T>();
   T* object;
   try {
      PtrInterface::Creation const creation(storage, sizeof(T));
      object = ::new (storage) T(std::forward<A>(args)...);
   } catch (...) {
      detail::freeStorageFor<T>(storage);
      throw;
   }
   Ptr<T> held(object);
   object->unpin();
   return held;
}

template <class T, class U>
Ptr<T> dynamicPtrCast(Ptr<U> const& p) noexcept {
   return Ptr<T>(dynamic_cast<T*>(p.ptr()));
}

}  // namespace Zef
