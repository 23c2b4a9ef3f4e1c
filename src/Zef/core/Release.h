#pragma once

#include <Zef/core/Export.h>

namespace Zef {

// Marks, on this thread, that an object is being released or destroyed.
// Announcements made meanwhile drop an exception that a reactor's exception
// hook lets out, instead of letting it end the process.
class ZEF_EXPORT Releasing {
public:
   Releasing() noexcept { ++depth_; }
   ~Releasing() { --depth_; }
   Releasing(Releasing const&) = delete;
   Releasing& operator=(Releasing const&) = delete;
   static bool active() noexcept { return depth_ > 0; }

private:
   static thread_local int depth_;
};

}  // namespace Zef
