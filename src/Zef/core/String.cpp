/*
 * Builds, hashes and frees the shared text blocks behind StringN, and joins, slices and prints
 * them. A block leaves make with no references; the handle wrapping it takes the first, and
 * dropping the last calls release.
 */
#include <Zef/core/String.h>

#include <new>
#include <ostream>

namespace Zef {

namespace {
// FNV-1a, never 0 so that 0 can mean "not computed yet".
constexpr std::uint32_t textHash(char const* bytes, std::uint32_t length) noexcept {
   std::uint32_t h = 2166136261u;
   for (std::uint32_t i = 0; i < length; ++i) {
      h ^= static_cast<unsigned char>(bytes[i]);
      h *= 16777619u;
   }
   return h != 0 ? h : 1;
}
}  // namespace

// The hash is nonzero from the start, so hash() never has to write to this const object.
constexpr StringData::StringData(EmptyTag) noexcept
    : refs_(CountWord::pinned | 1u), length_(0), hash_(textHash("", 0)), bytes_{} {}

constinit StringData const StringData::emptyText_{EmptyTag{}};

StringData* StringData::make(char const* bytes, std::size_t length) {
   if (length == 0) return empty();
   if (length > 0xffffffffu - sizeof(StringData)) throw std::bad_alloc();
   // sizeof already counts bytes_[1], which leaves room for the terminator.
   void* raw = ::operator new(sizeof(StringData) + length);
   auto* d = static_cast<StringData*>(raw);
   d->refs_ = 0;
   d->length_ = static_cast<std::uint32_t>(length);
   d->hash_ = 0;
   std::memcpy(d->bytes_, bytes, length);
   d->bytes_[length] = '\0';
   return d;
}

// Pairs with the raw ::operator new in make; no destructor runs.
void StringData::release() const noexcept { ::operator delete(const_cast<StringData*>(this)); }

std::uint32_t StringData::computeHash() const noexcept {
   std::uint32_t const h = textHash(bytes_, length_);
   std::atomic_ref<std::uint32_t>(hash_).store(h, std::memory_order_relaxed);
   return h;
}

String8 String8::operator+(String8 const& o) const {
   if (o.empty()) return *this;
   if (empty()) return o;
   std::string joined;
   joined.reserve(length() + o.length());
   joined.append(view()).append(o.view());
   return String8(std::string_view(joined));
}

String8 String8::IteratorConst::rest() const {
   // A negative position counts as 0: on "abc", -1 shares the whole text, 1 copies "bc" and 3
   // gives the empty text.
   std::uint32_t start = pos_ < 0 ? 0 : static_cast<std::uint32_t>(pos_);
   if (start >= text_.length()) return String8();
   if (start == 0) return text_;
   return String8(text_.data() + start, text_.length() - start);
}

std::ostream& operator<<(std::ostream& os, StringN const& s) { return os.write(s.data(), s.length()); }

}  // namespace Zef
