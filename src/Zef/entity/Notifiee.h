#pragma once

#include <cstdint>
#include <tuple>
#include <typeinfo>

#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/core/String.h>

namespace Zef {

// Signed attribute number: 128 x the declaring class's level + 2 + ordinal.
// A negative id in a message removes a collection member.
using AttributeId = std::int32_t;

class Entity;

// The number of reactors an announcement reaches without allocating.
inline constexpr std::uint32_t announcementInlineReactors = 8;

// The base of every reactor: an object that observes one notifier and is
// called through virtual handlers for each of its changes.
//
// Registration: a reactor is linked into its notifier's reactor list while it
// is registered, active and has a notifier. Attribute-log reactors are linked
// at the head, every other reactor at the tail. A weak reactor does not count
// its hold on the notifier; when the notifier dies, the notifier of every
// reactor that observes it becomes null.
//
// A notifier that the zero-reference hook's reactors keep lives on. What its
// destructor announces (the members it drops) comes when nothing can keep it:
// a handler may read the notifier, but a counted reference it takes must not
// outlive the handler. What must outlast it holds it weakly: the reactor
// itself, or the notifier's generic wrapper, which reads as over no entity
// once the notifier is gone.
class ZEF_EXPORT PtrInterface::NotifieeConst : public PtrInterface {
public:
   // The flags word.
   using Zef_BitSet = std::uint32_t;
   static constexpr Zef_BitSet notificationBitMask = 0xfa8fffffu;  // settable by the creator
   static constexpr Zef_BitSet keptFlags = 0x05700000u;            // kept by notificationFlagsIs
   static constexpr Zef_BitSet wasRegisteredFlag = 1u << 19;       // registered when switched off
   static constexpr Zef_BitSet outputEnabledFlag = 1u << 26;       // set by every model reactor

   Zef_BitSet flags() const noexcept { return flags_; }
   void notificationFlagsIs(Zef_BitSet f) noexcept {
      flags_ = (flags_ & keptFlags) | (f & notificationBitMask);
   }
   void flagsIs(Zef_BitSet f) noexcept { flags_ = f; }

   PtrInterface const* zefNotifier() const noexcept { return notifier_; }
   bool isWeakReference() const noexcept { return weak_; }
   // A weak reactor's hold on its notifier is not counted.
   void isWeakReferenceIs(bool weak);
   bool isRegisteredNotifiee() const noexcept { return registered_; }
   bool hasNotificationActive() const noexcept { return notificationActive(); }

   // The object on whose behalf the reactor listens: by default itself.
   virtual Ptr<NotifieeConst const> zefReactor() const;
   virtual NotifieeConst const* zefRawReactor() const;
   // True for the reactors of attribute-log adapters.
   virtual bool isStreamAdapter() const;
   virtual void isRegisteredNotifieeIs(bool registered) const;
   virtual void notifierIs(Ptr<PtrInterface const> const& notifier);
   // The notifier's name, or the empty string.
   virtual String8 name() const;
   // Switches the reactor off (unregistering it, remembering whether it was
   // registered) or on again (registering it again if it was).
   void hasNotificationActiveIs(bool active) override;

   // Called with the attribute id when a handler throws during an announcement.
   virtual void onNotificationException(AttributeId) {}
   // Called when the notifier's last reference is dropped.
   virtual void onZeroReferences() {}
   // A reactor built for any entity type (attribute-log adapters, generic
   // wrappers) hears every announced attribute here instead of through the
   // typed handlers: the id and, for a collection member, its key.
   virtual void zefOnAttribute(AttributeId, void const* /*key*/) {}
   bool zefHearsAttributes() const noexcept { return hearsAttributes_; }

   // The reactor as interface R, or null. The answer is remembered, since a
   // reactor on a base class's list is asked for the same interface each time.
   template <class R>
   R* zefAs() noexcept {
      if (castKey_ == &typeid(R)) [[likely]]
         return static_cast<R*>(castValue_);
      return zefCastTo<R>();
   }

protected:
   NotifieeConst() noexcept;
   ~NotifieeConst() override;

   // Stores the notifier, counted unless the reactor is weak.
   void zefNotifierStore(PtrInterface const* n);
   // Makes announcements reach zefOnAttribute instead of the typed handlers.
   void zefHearsAttributesIs(bool v) noexcept { hearsAttributes_ = v; }

private:
   friend class Entity;
   // Out of line, so that the remembered answer costs no stack frame.
   template <class R>
   [[gnu::noinline]] R* zefCastTo() noexcept {
      castValue_ = dynamic_cast<R*>(this);
      castKey_ = &typeid(R);
      return static_cast<R*>(castValue_);
   }

   Zef_BitSet flags_ = outputEnabledFlag;
   PtrInterface const* notifier_ = nullptr;
   NotifieeConst* zefListNext_ = nullptr;
   void const* castKey_ = nullptr;
   void* castValue_ = nullptr;
   // Last, so that a derived reactor's small fields can use the room after them.
   bool weak_ = false;
   mutable bool registered_ = false;
   mutable bool linked_ = false;  // in the notifier's reactor list, not its idle list
   bool hearsAttributes_ = false;
};

class ZEF_EXPORT PtrInterface::Notifiee : public PtrInterface::NotifieeConst {
protected:
   Notifiee() noexcept = default;
   ~Notifiee() override;
};

}  // namespace Zef
