/*
 * Gives the exception classes their destructors and implements the helpers that wrap a C string in
 * the matching exception and throw it.
 */
#include <Zef/genericif/Exception.h>

namespace Zef {

// Defining the destructors here, not inline, gives common ABIs one home for each class's vtable
// and type information.
GenericIfException::~GenericIfException() = default;
GenericIfConstException::~GenericIfConstException() = default;
GenericIfTypeException::~GenericIfTypeException() = default;
GenericIfBadIndexException::~GenericIfBadIndexException() = default;
GenericIfOpNotSupportedException::~GenericIfOpNotSupportedException() = default;
GenericIfUnknownArgException::~GenericIfUnknownArgException() = default;

void throwConstException(char const* text) { throw GenericIfConstException(String8(text)); }
void throwTypeException(char const* text) { throw GenericIfTypeException(String8(text)); }
void throwBadIndexAttrException(char const* text) { throw GenericIfBadIndexException(String8(text)); }
// The code travels with the text: a refused opSet arrives with code() equal to 128.
void throwOpNotSupportedException(char const* text, std::int32_t code) {
   throw GenericIfOpNotSupportedException(String8(text), code);
}
void throwUnknownArgException(char const* text) { throw GenericIfUnknownArgException(String8(text)); }

}  // namespace Zef
