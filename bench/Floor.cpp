/*
 * Tallies change notifications behind the Observer interface; the caller owns the counter and
 * reads it through heard().
 */
#include "Floor.h"

namespace Floor {
namespace {
struct Counting final : Observer {
   void changed() override { ++count; }
   std::uint64_t heard() const override { return count; }
   std::uint64_t count = 0;
};
}  // namespace

std::unique_ptr<Observer> countingObserver() { return std::make_unique<Counting>(); }

}  // namespace Floor
