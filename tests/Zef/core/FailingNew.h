#pragma once

// The test program's allocation functions (FailingNew.cpp): they count the
// allocations of the process while `counting` is set, fail the next one on
// this thread when `failNext` is set, and the n-th from now on this thread
// when `failIn` is set to n.

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace FailingNew {

extern bool counting;
extern std::size_t allocations;
extern thread_local bool failNext;
extern thread_local int failIn;

// Fails the n-th allocation of what `run` does, for n = 1, 2, ... until one
// run allocates less than n times. `check` hears whether the n-th allocation
// was reached, and whether a run let bad_alloc out. A run that sets up its
// stage first takes `failIn` with std::exchange and sets it again after.
template <class Run, class Check>
void failEachAllocation(Run run, Check check) {
   constexpr int most = 10000;
   for (int n = 1; n < most; ++n) {
      SCOPED_TRACE(n);
      bool threw = false;
      failIn = n;
      try {
         run();
      } catch (std::bad_alloc const&) {
         threw = true;
      }
      bool const reached = failIn == 0;
      failIn = 0;
      check(reached, threw);
      if (!reached) return;
   }
   ADD_FAILURE() << "more than " << most << " allocations";
}

}  // namespace FailingNew
