#pragma once

// Bytes of the attribute log: network byte order, every read checked against
// the end of its frame before anything is made from it.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <Zef/core/Exception.h>
#include <Zef/core/Export.h>
#include <Zef/core/String.h>

namespace Zef::NboAttrLog {

using EntityId = std::uint64_t;

// A peer's bytes that break the protocol. Ends the link that read them.
class ZEF_EXPORT ProtocolException : public Exception {
public:
   static constexpr Id id = 40;
   explicit ProtocolException(String8 message) : Exception(std::move(message), IdBitArray().add(id)) {}
   ~ProtocolException() override;
};

// Integers in network byte order, copied as whole words.
template <class U>
constexpr U bigEndian(U v) noexcept {
   static_assert(sizeof(U) == 2 || sizeof(U) == 4 || sizeof(U) == 8);
   if constexpr (std::endian::native == std::endian::big) {
      return v;
   } else if constexpr (sizeof(U) == 2) {
      return __builtin_bswap16(v);
   } else if constexpr (sizeof(U) == 4) {
      return __builtin_bswap32(v);
   } else {
      return __builtin_bswap64(v);
   }
}
template <class U>
void storeBig(char* at, U v) noexcept {
   v = bigEndian(v);
   std::memcpy(at, &v, sizeof v);
}
template <class U>
U loadBig(char const* at) noexcept {
   U v;
   std::memcpy(&v, at, sizeof v);
   return bigEndian(v);
}

// Appends to a byte buffer.
class Writer {
public:
   explicit Writer(std::vector<char>& out) : out_(out) {}
   void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
   void boolean(bool v) { u8(v ? 1 : 0); }
   void u16(std::uint16_t v) { be(v); }
   void u32(std::uint32_t v) { be(v); }
   void i32(std::int32_t v) { be(static_cast<std::uint32_t>(v)); }
   void u64(std::uint64_t v) { be(v); }
   void i64(std::int64_t v) { be(static_cast<std::uint64_t>(v)); }
   void bytes(char const* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
   // A length and the bytes.
   void text(std::string_view s) {
      u32(static_cast<std::uint32_t>(s.size()));
      bytes(s.data(), s.size());
   }

private:
   // One copy of the swapped word. The compiler's bounds warnings about the
   // vector's growth path, with a size it knows, are false ones.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
   template <class U>
   void be(U v) {
      char word[sizeof v];
      storeBig(word, v);
      out_.insert(out_.end(), word, word + sizeof v);
   }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
   std::vector<char>& out_;
};

// Reads one frame. Every read past the end throws ProtocolException.
class Reader {
public:
   Reader(char const* p, std::size_t n) : p_(p), end_(p + n) {}
   std::uint8_t u8() { return static_cast<std::uint8_t>(*take(1)); }
   bool boolean() {
      std::uint8_t v = u8();
      if (v > 1) throw ProtocolException("malformed bool");
      return v == 1;
   }
   std::uint16_t u16() { return be<std::uint16_t>(); }
   std::uint32_t u32() { return be<std::uint32_t>(); }
   std::int32_t i32() { return static_cast<std::int32_t>(be<std::uint32_t>()); }
   std::uint64_t u64() { return be<std::uint64_t>(); }
   std::int64_t i64() { return static_cast<std::int64_t>(be<std::uint64_t>()); }
   // A length and that many bytes; the length is checked before anything is copied.
   std::string_view text(std::size_t maxLength) {
      std::uint32_t n = u32();
      if (n > maxLength) throw ProtocolException("text longer than the protocol allows");
      return {take(n), n};
   }
   char const* take(std::size_t n) {
      if (static_cast<std::size_t>(end_ - p_) < n) throw ProtocolException("message ends early");
      char const* at = p_;
      p_ += n;
      return at;
   }
   std::size_t left() const noexcept { return static_cast<std::size_t>(end_ - p_); }
   bool done() const noexcept { return p_ == end_; }

private:
   template <class U>
   U be() {
      return loadBig<U>(take(sizeof(U)));
   }
   char const* p_;
   char const* end_;
};

}  // namespace Zef::NboAttrLog
