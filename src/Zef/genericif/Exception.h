#pragma once

// The five errors of the generic attribute interface. Each is its own class,
// so a caller can catch the kind it cares about; message() is the fixed text
// that names what was wrong (an attribute, a key or argument, a type).

#include <Zef/core/Exception.h>
#include <Zef/core/Export.h>
#include <Zef/entity/Notifiee.h>

namespace Zef {

// Base of the five: the text and the attribute operation code, when one applies.
class ZEF_EXPORT GenericIfException : public Exception {
public:
   GenericIfException(String8 message, IdBitArray ids) : Exception(std::move(message), ids) {}
   ~GenericIfException() override;
};

// A modifying operation on a read-only wrapper (id 30).
class ZEF_EXPORT GenericIfConstException final : public GenericIfException {
public:
   static constexpr Id id = 30;
   explicit GenericIfConstException(String8 message)
       : GenericIfException(std::move(message), IdBitArray().add(id)) {}
   ~GenericIfConstException() override;
};

// A missing value, key or argument, or one of the wrong type (id 31).
class ZEF_EXPORT GenericIfTypeException final : public GenericIfException {
public:
   static constexpr Id id = 31;
   explicit GenericIfTypeException(String8 message)
       : GenericIfException(std::move(message), IdBitArray().add(id)) {}
   ~GenericIfTypeException() override;
};

// An index given to an attribute that takes none (id 32).
class ZEF_EXPORT GenericIfBadIndexException final : public GenericIfException {
public:
   static constexpr Id id = 32;
   explicit GenericIfBadIndexException(String8 message)
       : GenericIfException(std::move(message), IdBitArray().add(id)) {}
   ~GenericIfBadIndexException() override;
};

// An operation code that the attribute does not support (id 33); code() tells which.
class ZEF_EXPORT GenericIfOpNotSupportedException final : public GenericIfException {
public:
   static constexpr Id id = 33;
   GenericIfOpNotSupportedException(String8 message, std::int32_t code)
       : GenericIfException(std::move(message), IdBitArray().add(id)), code_(code) {}
   ~GenericIfOpNotSupportedException() override;
   std::int32_t code() const noexcept { return code_; }

private:
   std::int32_t code_;
};

// More arguments than the thing made from them takes (id 34).
class ZEF_EXPORT GenericIfUnknownArgException final : public GenericIfException {
public:
   static constexpr Id id = 34;
   explicit GenericIfUnknownArgException(String8 message)
       : GenericIfException(std::move(message), IdBitArray().add(id)) {}
   ~GenericIfUnknownArgException() override;
};

[[noreturn]] ZEF_EXPORT void throwConstException(char const* text);
[[noreturn]] ZEF_EXPORT void throwTypeException(char const* text);
[[noreturn]] ZEF_EXPORT void throwBadIndexAttrException(char const* text);
[[noreturn]] ZEF_EXPORT void throwOpNotSupportedException(char const* text, std::int32_t code);
[[noreturn]] ZEF_EXPORT void throwUnknownArgException(char const* text);

}  // namespace Zef
