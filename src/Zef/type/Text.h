#pragma once

#include <cstdint>

#include <Zef/core/Exception.h>
#include <Zef/core/Export.h>
#include <Zef/core/String.h>

namespace Zef {

// Readers of the framework's text forms. Each skips leading blanks, moves the
// iterator past what it read and throws RangeException on malformed text.

// A signed decimal integer that fits in 64 bits.
ZEF_EXPORT std::int64_t readInteger(String8::IteratorConst& it, String8::IteratorConst const& end);
// A quoted string: '...' with backslash escapes.
ZEF_EXPORT String8 readQuoted(String8::IteratorConst& it, String8::IteratorConst const& end);
// Requires the literal; each blank in it matches any run of blanks, also none.
ZEF_EXPORT void needString(String8::IteratorConst& it, String8::IteratorConst const& end,
                           char const* literal);
// The text form of an unsigned integer.
ZEF_EXPORT String8 valueToStrep(unsigned long long v);
// The text form of a string: quoted, with ' and \ escaped.
ZEF_EXPORT String8 quote(StringN const& s);
// Raises the range failure of an attribute's value again, naming the attribute.
[[noreturn]] ZEF_EXPORT void rethrowFromDeserializeAttr(RangeException const& e,
                                                        String8 const& attributeName);

}  // namespace Zef
