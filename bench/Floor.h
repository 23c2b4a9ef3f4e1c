#pragma once

// The floors' observers live in their own translation unit, so that the
// subject's loop makes real indirect calls: the compiler that builds the loop
// knows no class that implements the interface and cannot inline it.

#include <cstdint>
#include <memory>

namespace Floor {

struct Observer {
   virtual ~Observer() = default;
   virtual void changed() = 0;
   virtual std::uint64_t heard() const = 0;
};

std::unique_ptr<Observer> countingObserver();

}  // namespace Floor
