#pragma once

#include <cstdint>
#include <exception>

#include <Zef/core/Export.h>
#include <Zef/core/String.h>

namespace Zef {

// Base of the framework's exceptions: a message and the set of exception ids
// it carries, so that a handler can ask for an id instead of a class.
class ZEF_EXPORT Exception : public std::exception {
public:
   using Id = unsigned;
   // A set of exception ids 0..63 in two words.
   class IdBitArray {
   public:
      constexpr IdBitArray() = default;
      constexpr IdBitArray& add(Id id) {
         words_[id / 32 % 2] |= 1u << (id % 32);
         return *this;
      }
      constexpr bool has(Id id) const { return (words_[id / 32 % 2] >> (id % 32)) & 1u; }
      constexpr bool empty() const { return words_[0] == 0 && words_[1] == 0; }
      friend constexpr bool operator==(IdBitArray const&, IdBitArray const&) = default;

   private:
      std::uint32_t words_[2] = {0, 0};
   };

   Exception(String8 message, IdBitArray ids) : message_(std::move(message)), ids_(ids) {}
   ~Exception() override;
   char const* what() const noexcept override { return message_.data(); }
   String8 const& message() const noexcept { return message_; }
   IdBitArray ids() const noexcept { return ids_; }

private:
   String8 message_;
   IdBitArray ids_;
};

// A value outside its range, or text that cannot be read as a value (id 12).
class ZEF_EXPORT RangeException : public Exception {
public:
   static constexpr Id id = 12;
   explicit RangeException(String8 message, IdBitArray ids = {})
       : Exception(std::move(message), ids.add(id)) {}
   ~RangeException() override;
};

// An entity read from an attribute-log stream is not of the expected type (id 42).
class ZEF_EXPORT AttrLogEntityException : public Exception {
public:
   static constexpr Id id = 42;
   explicit AttrLogEntityException(String8 message, IdBitArray ids = {})
       : Exception(std::move(message), ids.add(id)) {}
   ~AttrLogEntityException() override;
};

[[noreturn]] ZEF_EXPORT void throwRangeException(String8 const& message);

}  // namespace Zef
