#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>

namespace Zef {

// Reverses the 32 bits of x. Every hash that picks a bucket is finished by it,
// so the low bits of a raw hash choose the bucket (taken from the top bits).
constexpr std::uint32_t bitReverse(std::uint32_t x) noexcept {
   x = ((x & 0x55555555u) << 1) | ((x >> 1) & 0x55555555u);
   x = ((x & 0x33333333u) << 2) | ((x >> 2) & 0x33333333u);
   x = ((x & 0x0f0f0f0fu) << 4) | ((x >> 4) & 0x0f0f0f0fu);
   x = ((x & 0x00ff00ffu) << 8) | ((x >> 8) & 0x00ff00ffu);
   return (x << 16) | (x >> 16);
}

// Immutable, shared, counted text: count word, length, cached hash, bytes.
//
// A lasting text lives until exit and its count word is never written again:
// the one empty text, which every empty string shares, is lasting from the
// start, and the framework makes the texts of its descriptors lasting when it
// stores them. Threads that share no entity then never write to a text they
// share, whether or not thread-safe pointers are on. The empty text's hash is
// known from the start too.
class ZEF_EXPORT StringData {
public:
   static StringData* make(char const* bytes, std::size_t length);
   static StringData* empty() noexcept { return const_cast<StringData*>(&emptyText_); }

   void referencesInc() const noexcept {
      if (!lasting()) CountWord::add(refs_, 1);
   }
   void referencesDec() const noexcept {
      if (lasting()) return;
      if ((CountWord::sub(refs_, 1) & CountWord::releaseMask) == 0) release();
   }
   // Marks the text lasting. Call it before the text is shared between threads.
   void leak() const noexcept {
      if (!lasting()) CountWord::setBits(refs_, lastingBit);
   }
   bool lasting() const noexcept {
      return (std::atomic_ref<std::uint32_t>(refs_).load(std::memory_order_relaxed) & lastingBit) != 0;
   }
   std::uint32_t references() const noexcept { return refs_ & CountWord::countMask; }
   std::uint32_t length() const noexcept { return length_; }
   char const* bytes() const noexcept { return bytes_; }
   // The raw hash of the text; computed once and kept in the spare word. Two
   // threads that hash one text at once both write the same value.
   std::uint32_t hash() const noexcept {
      std::uint32_t const h = std::atomic_ref<std::uint32_t>(hash_).load(std::memory_order_relaxed);
      return h != 0 ? h : computeHash();
   }

private:
   friend class StringN;
   struct EmptyTag {};
   StringData() = default;
   explicit constexpr StringData(EmptyTag) noexcept;
   std::uint32_t computeHash() const noexcept;
   void release() const noexcept;
   static StringData const emptyText_;
   // A text is never pinned while it is released, so the pin marks a lasting one.
   static constexpr std::uint32_t lastingBit = CountWord::pinned;

   mutable std::uint32_t refs_;
   std::uint32_t length_;
   mutable std::uint32_t hash_;  // 0 until computed
   char bytes_[1];
};

// The shared-text string behind String8 and Name. Copying one copies a pointer.
class ZEF_EXPORT StringN {
public:
   StringN() noexcept : data_(StringData::empty()) {}
   StringN(char const* s) : data_(s ? StringData::make(s, std::strlen(s)) : StringData::empty()) {}
   StringN(std::string_view s) : data_(StringData::make(s.data(), s.size())) {}
   StringN(char const* s, std::size_t n) : data_(StringData::make(s, n)) {}

   std::uint32_t length() const noexcept { return data_->length(); }
   bool empty() const noexcept { return data_->length() == 0; }
   char const* data() const noexcept { return data_->bytes(); }
   std::string_view view() const noexcept { return {data_->bytes(), data_->length()}; }
   std::string stdString() const { return std::string(view()); }
   std::uint32_t hash() const noexcept { return data_->hash(); }
   StringData const* textData() const noexcept { return data_.ptr(); }
   // Makes the text live until exit, with a count that never changes again.
   void textLeak() const noexcept { data_->leak(); }

   friend bool operator==(StringN const& a, StringN const& b) noexcept {
      return a.data_ == b.data_ || a.view() == b.view();
   }
   friend bool operator<(StringN const& a, StringN const& b) noexcept { return a.view() < b.view(); }
   friend bool operator==(StringN const& a, char const* s) noexcept {
      return a.view() == (s ? std::string_view(s) : std::string_view());
   }

protected:
   explicit StringN(StringData* d) noexcept : data_(d) {}

private:
   // A counted pointer specialised for text data, which has no virtual table.
   class DataPtr {
   public:
      DataPtr(StringData* d) noexcept : p_(d) { p_->referencesInc(); }
      DataPtr(DataPtr const& o) noexcept : p_(o.p_) { p_->referencesInc(); }
      DataPtr& operator=(DataPtr const& o) noexcept {
         if (o.p_ != p_) {
            o.p_->referencesInc();
            StringData* old = p_;
            p_ = o.p_;
            old->referencesDec();
         }
         return *this;
      }
      ~DataPtr() { p_->referencesDec(); }
      StringData* operator->() const noexcept { return p_; }
      StringData* ptr() const noexcept { return p_; }
      friend bool operator==(DataPtr const& a, DataPtr const& b) noexcept { return a.p_ == b.p_; }

   private:
      StringData* p_;
   };
   DataPtr data_;
};

// A text value of an attribute.
class ZEF_EXPORT String8 : public StringN {
public:
   using StringN::StringN;
   String8() noexcept = default;
   explicit String8(StringN const& s) noexcept : StringN(s) {}

   String8 operator+(String8 const& o) const;
   String8 operator+(char const* s) const { return *this + String8(s); }
   friend String8 operator+(char const* s, String8 const& t) { return String8(s) + t; }

   class IteratorConst;
};

// A read position in a text, used by the text-form parsers.
class String8::IteratorConst {
public:
   IteratorConst(String8 const& s, std::int32_t pos = 0) : text_(s), pos_(pos) {}
   bool eot() const noexcept { return pos_ >= 0 && static_cast<std::uint32_t>(pos_) >= text_.length(); }
   std::int32_t position() const noexcept { return pos_; }
   void positionIs(std::int32_t p) noexcept { pos_ = p; }
   char peek() const noexcept { return eot() || pos_ < 0 ? '\0' : text_.data()[pos_]; }
   String8 const& text() const noexcept { return text_; }
   // The rest of the text from the position.
   String8 rest() const;

private:
   String8 text_;
   std::int32_t pos_;
};

// The name of an entity or the key of a named collection. Distinct from String8.
class ZEF_EXPORT Name : public StringN {
public:
   using StringN::StringN;
   Name() noexcept = default;
   explicit Name(StringN const& s) noexcept : StringN(s) {}
};

ZEF_EXPORT std::ostream& operator<<(std::ostream& os, StringN const& s);

// Raw hashes of the key types; the maps finish them with bitReverse.
inline std::uint32_t rawHash(StringN const& s) noexcept { return s.hash(); }
inline std::uint32_t rawHash(std::uint32_t v) noexcept { return v; }
inline std::uint32_t rawHash(std::uint8_t v) noexcept { return v; }

}  // namespace Zef
