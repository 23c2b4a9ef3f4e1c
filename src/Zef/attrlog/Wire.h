#pragma once

// Bytes of the attribute log: network byte order, every read checked against
// the end of its frame before anything is made from it.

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

// Appends to a byte buffer.
class Writer {
public:
   explicit Writer(std::vector<char>& out) : out_(out) {}
   void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
   void boolean(bool v) { u8(v ? 1 : 0); }
   void u16(std::uint16_t v) { be(v, 2); }
   void u32(std::uint32_t v) { be(v, 4); }
   void i32(std::int32_t v) { be(static_cast<std::uint32_t>(v), 4); }
   void u64(std::uint64_t v) { be(v, 8); }
   void i64(std::int64_t v) { be(static_cast<std::uint64_t>(v), 8); }
   void bytes(char const* p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
   // A length and the bytes.
   void text(std::string_view s) {
      u32(static_cast<std::uint32_t>(s.size()));
      bytes(s.data(), s.size());
   }

private:
   void be(std::uint64_t v, int n) {
      for (int i = n - 1; i >= 0; --i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
   }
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
   std::uint16_t u16() { return static_cast<std::uint16_t>(be(2)); }
   std::uint32_t u32() { return static_cast<std::uint32_t>(be(4)); }
   std::int32_t i32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(be(4))); }
   std::uint64_t u64() { return be(8); }
   std::int64_t i64() { return static_cast<std::int64_t>(be(8)); }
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
   std::uint64_t be(int n) {
      char const* at = take(static_cast<std::size_t>(n));
      std::uint64_t v = 0;
      for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(at[i]);
      return v;
   }
   char const* p_;
   char const* end_;
};

}  // namespace Zef::NboAttrLog
