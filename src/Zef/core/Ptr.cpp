#include <Zef/core/Ptr.h>

#include <unistd.h>
#include <cstdlib>
#include <utility>

namespace Zef {

bool VFPtrInterface::enableThreadSafePointers = false;

void CountWord::tooManyReferences() noexcept {
   static char const message[] = "Zef: an object would hold 2^28 references\n";
   [[maybe_unused]] auto const written = ::write(2, message, sizeof message - 1);
   std::abort();
}

namespace {
// The storage create is building an object in, [begin, end); empty when none.
// Set by create while it constructs; taken by the first PtrInterface
// constructor that runs inside it.
struct Creating {
   std::uintptr_t begin = 0;
   std::uintptr_t end = 0;
};
[[gnu::tls_model("initial-exec")]] thread_local Creating creating;
}  // namespace

PtrInterface::Creation::Creation(void const* storage, std::size_t size) noexcept
    : outerBegin_(creating.begin), outerEnd_(creating.end) {
   auto const begin = reinterpret_cast<std::uintptr_t>(storage);
   creating = Creating{begin, begin + size};
}

PtrInterface::Creation::~Creation() { creating = Creating{outerBegin_, outerEnd_}; }

bool PtrInterface::zefTakeCreation(void const* self) noexcept {
   auto const at = reinterpret_cast<std::uintptr_t>(self);
   if (at < creating.begin || at >= creating.end) return false;
   creating = Creating{};
   return true;
}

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
// thread. The outermost release destroys them one after the other, so that
// releasing a chain of any depth (subdirectories, peer references) takes
// constant stack. They wait on a list linked through the objects themselves,
// so that putting one there allocates nothing and cannot fail inside a
// destructor. Both words sit in the static thread-local block: a release reads
// them with one instruction and nothing is registered for the thread's exit.
struct Graveyard {
   // The object whose destructor runs on this thread, null when none does.
   // While it is set an outermost release runs, and every other release
   // waits its turn.
   PtrInterface const* destroying = nullptr;
   PtrInterface* head = nullptr;
};
[[gnu::tls_model("initial-exec")]] thread_local Graveyard graveyard;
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
   Graveyard& g = graveyard;
   if (g.destroying) {
      nextWaiting_ = g.head;
      g.head = self;
      return;
   }
   g.destroying = self;
   delete self;
   while (PtrInterface* next = g.head) {
      // Its link is read, not cleared: it is written again whenever the
      // object waits again.
      g.head = next->nextWaiting_;
      if (next->references() != 0) {
         // Somebody took a lasting reference while it waited: it lives on,
         // and its next release starts again from its zero-reference hook.
         next->unpin();
         continue;
      }
      g.destroying = next;
      delete next;
   }
   g.destroying = nullptr;
}

bool PtrInterface::zefDestroying() const noexcept { return graveyard.destroying == this; }

}  // namespace Zef
