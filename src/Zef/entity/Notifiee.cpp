/*
 * Keeps a reactor's bond to its notifier together with its active and registered states. A strong
 * reactor owns one reference to its notifier and a weak one owns none, so storing, switching
 * weakness and destruction each consult weak_ before touching the count. Switching activity off
 * also unregisters the reactor, and switching it on restores what was remembered.
 */
#include <Zef/entity/Entity.h>

namespace Zef {

PtrInterface::NotifieeConst::NotifieeConst() noexcept {
   CountWord::setBits(countWordRef(), CountWord::notificationActive);
}

PtrInterface::NotifieeConst::~NotifieeConst() {
   // Leave the notifier's lists whatever state the reactor is in, so that no
   // list ever names a destroyed reactor.
   if (notifier_) {
      // Unlinking comes before the drop below, which may release the last reference and end the
      // notifier.
      if (auto const* e = dynamic_cast<Entity const*>(notifier_)) e->zefUnlink(this);
      if (!weak_) notifier_->referencesDec();
      notifier_ = nullptr;
   }
}

PtrInterface::Notifiee::~Notifiee() = default;

void PtrInterface::NotifieeConst::isWeakReferenceIs(bool weak) {
   if (weak == weak_) return;
   weak_ = weak;
   if (!notifier_) return;
   if (weak) {
      notifier_->referencesDec();
   } else {
      notifier_->referencesInc();
   }
}

Ptr<PtrInterface::NotifieeConst const> PtrInterface::NotifieeConst::zefReactor() const {
   return Ptr<NotifieeConst const>(this);
}

PtrInterface::NotifieeConst const* PtrInterface::NotifieeConst::zefRawReactor() const { return this; }

bool PtrInterface::NotifieeConst::isStreamAdapter() const { return false; }

void PtrInterface::NotifieeConst::isRegisteredNotifieeIs(bool registered) const { registered_ = registered; }

void PtrInterface::NotifieeConst::zefNotifierStore(PtrInterface const* n) {
   if (n == notifier_) return;
   // The new notifier is counted before the old one is released, and notifier_ already points to
   // it when that release runs.
   if (n && !weak_) n->referencesInc();
   PtrInterface const* old = notifier_;
   notifier_ = n;
   if (old && !weak_) old->referencesDec();
}

void PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
   zefNotifierStore(notifier.ptr());
}

String8 PtrInterface::NotifieeConst::name() const {
   if (auto const* e = dynamic_cast<Entity const*>(notifier_)) return String8(e->name());
   return String8();
}

void PtrInterface::NotifieeConst::hasNotificationActiveIs(bool active) {
   if (notificationActive() == active) return;
   if (active) {
      CountWord::setBits(countWordRef(), CountWord::notificationActive);
      if (flags_ & wasRegisteredFlag) isRegisteredNotifieeIs(true);
   } else {
      CountWord::clearBits(countWordRef(), CountWord::notificationActive);
      // Recorded before the next call clears registered_; a reactor that was unregistered when
      // switched off stays so when switched on.
      flags_ = registered_ ? (flags_ | wasRegisteredFlag) : (flags_ & ~wasRegisteredFlag);
      isRegisteredNotifieeIs(false);
   }
}

}  // namespace Zef
