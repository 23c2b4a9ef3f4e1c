#pragma once

#include <cstdint>
#include <type_traits>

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
// "true" or "false".
ZEF_EXPORT bool readBool(String8::IteratorConst& it, String8::IteratorConst const& end);

// Reads the text form of a value type, "Value('QUALIFIED', ** {'field': value,
// ...})", blanks allowed between the parts. For each field, field(context,
// name, it, end) reads the value at it and answers false for a name that the
// type does not have; fields left out keep what the caller gave them. A value
// that fails to read raises its failure again naming the field; an unknown
// field raises "TYPE has no such attribute: NAME", and a text that stops early
// "premature end of value type TYPE".
using ValueFieldReader = bool (*)(void* context, String8 const& name, String8::IteratorConst& it,
                                  String8::IteratorConst const& end);
ZEF_EXPORT void readValueText(String8::IteratorConst& it, String8::IteratorConst const& end,
                              char const* qualifiedName, char const* typeName, void* context,
                              ValueFieldReader field);
// The same with a callable field(name, it, end).
template <class F>
void readValueText(String8::IteratorConst& it, String8::IteratorConst const& end, char const* qualifiedName,
                   char const* typeName, F&& field) {
   readValueText(
       it, end, qualifiedName, typeName, static_cast<void*>(&field),
       [](void* c, String8 const& name, String8::IteratorConst& i, String8::IteratorConst const& e) {
          return (*static_cast<std::remove_reference_t<F>*>(c))(name, i, e);
       });
}
// The text form of an unsigned integer.
ZEF_EXPORT String8 valueToStrep(unsigned long long v);
// The text form of a string: quoted, with ' and \ escaped.
ZEF_EXPORT String8 quote(StringN const& s);
// Raises the range failure of an attribute's value again, naming the attribute.
[[noreturn]] ZEF_EXPORT void rethrowFromDeserializeAttr(RangeException const& e,
                                                        String8 const& attributeName);

}  // namespace Zef
