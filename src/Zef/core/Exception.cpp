/*
 * Defines the exception destructors out of line, giving each class's vtable one home, and the
 * throwing helpers and a per-thread depth counter.
 */
#include <Zef/core/Exception.h>

namespace Zef {

Exception::~Exception() = default;
RangeException::~RangeException() = default;
AttrLogEntityException::~AttrLogEntityException() = default;

void throwRangeException(char const* message) { throw RangeException(String8(message)); }
void throwRangeException(String8 const& message) { throw RangeException(message); }

}  // namespace Zef

#include <Zef/core/Release.h>
namespace Zef {
thread_local int Releasing::depth_ = 0;
}
