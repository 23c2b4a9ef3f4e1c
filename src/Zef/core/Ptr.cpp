#include <Zef/core/Ptr.h>

#include <utility>
#include <vector>

namespace Zef {

bool VFPtrInterface::enableThreadSafePointers = false;

namespace {
// Set by create while it constructs; taken by the first PtrInterface constructor.
[[gnu::tls_model("initial-exec")]] thread_local bool creating = false;
}  // namespace

PtrInterface::Creation::Creation() noexcept : outer_(creating) { creating = true; }

PtrInterface::Creation::~Creation() { creating = outer_; }

bool PtrInterface::zefTakeCreation() noexcept { return std::exchange(creating, false); }

void PtrInterface::hasNotificationActiveIs(bool active) {
   if (active) {
      CountWord::setBits(refs_, CountWord::notificationActive);
   } else {
      CountWord::clearBits(refs_, CountWord::notificationActive);
   }
}

unsigned PtrInterface::zefAuditErrors(unsigned) const { return 0; }

unsigned PtrInterface::auditErrors(unsigned depth) const {
   if (static_cast<std::int32_t>(depth) < 0) return 0;
   return zefAuditErrors(depth);
}

void PtrInterface::zeroReferencesIs(bool) {}

ZefType const* PtrInterface::fwkType() const { return nullptr; }

namespace {
// Objects whose destruction was asked for while another destructor ran on this
// thread. The outermost release keeps them in a list of its own and destroys
// them one after the other, so that releasing a chain of any depth
// (subdirectories, peer references) takes constant stack. The thread's pointer
// to that list is one plain word in the static thread-local block: a release
// reads it with one instruction and nothing is registered for the thread's exit.
[[gnu::tls_model("initial-exec")]] thread_local std::vector<PtrInterface*>* graveyard = nullptr;
}  // namespace

void PtrInterface::handleZeroRef() const {
   auto* self = const_cast<PtrInterface*>(this);
   CountWord::setBits(refs_, CountWord::pinned);
   // Nothing may leave the release. Classes that announce from their hook or
   // their destructor hold a Releasing guard there, so that a reactor's failure
   // is dropped instead of ending the process.
   try {
      self->zeroReferencesIs(false);
   } catch (...) {
   }
   if (references() != 0) {  // somebody kept it
      unpin();
      return;
   }
   // Still pinned: it stays so while the destructor runs.
   if (std::vector<PtrInterface*>* waiting = graveyard) {
      waiting->push_back(self);
      return;
   }
   std::vector<PtrInterface*> waiting;
   graveyard = &waiting;
   delete self;
   while (!waiting.empty()) {
      PtrInterface* next = waiting.back();
      waiting.pop_back();
      if (next->references() != 0) {
         // Somebody took a lasting reference while it waited: it lives on,
         // and its next release starts again from its zero-reference hook.
         next->unpin();
         continue;
      }
      delete next;
   }
   graveyard = nullptr;
}

}  // namespace Zef
