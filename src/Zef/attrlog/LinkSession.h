#pragma once

#include <Zef/attrlog/Link.h>
#include <Zef/core/Export.h>

namespace Zef::NboAttrLog {

class Session;

// The session behind a link, for the library's own tests; null before publish
// or mount. Not installed: sessions are private to the library.
struct LinkSession {
   ZEF_EXPORT static Session* of(Link& link) noexcept;
};

}  // namespace Zef::NboAttrLog
