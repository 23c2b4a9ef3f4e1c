#include <Zef/core/Ptr.h>

#include <vector>

namespace Zef {

bool VFPtrInterface::enableThreadSafePointers = false;

PtrInterface::~PtrInterface() = default;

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
// thread. They are destroyed one after the other by the outermost release, so
// that releasing a chain of any depth (subdirectories, peer references) takes
// constant stack.
struct Graveyard {
   bool draining = false;
   std::vector<PtrInterface*> waiting;
};
thread_local Graveyard graveyard;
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
   std::uint32_t const word = CountWord::clearBits(refs_, CountWord::pinned);
   if ((word & CountWord::releaseMask) != 0) return;  // somebody kept it
   CountWord::setBits(refs_, CountWord::pinned);      // pinned while the destructor runs
   Graveyard& g = graveyard;
   if (g.draining) {
      g.waiting.push_back(self);
      return;
   }
   g.draining = true;
   delete self;
   while (!g.waiting.empty()) {
      PtrInterface* next = g.waiting.back();
      g.waiting.pop_back();
      if (next->references() != 0) {
         // Somebody took a lasting reference while it waited: it lives on,
         // and its next release starts again from its zero-reference hook.
         next->unpin();
         continue;
      }
      delete next;
   }
   g.draining = false;
}

}  // namespace Zef
