#include <Zef/core/String.h>

#include <new>
#include <ostream>

namespace Zef {

namespace {
// The one empty text: immortal, so its count never runs out.
struct EmptyText {
   std::uint32_t refs = CountWord::pinned | 1u;
   std::uint32_t length = 0;
   std::uint32_t hash = 0;
   char bytes[4] = {};
};
EmptyText emptyText;
}  // namespace

StringData* StringData::empty() noexcept { return reinterpret_cast<StringData*>(&emptyText); }

StringData* StringData::make(char const* bytes, std::size_t length) {
   if (length == 0) return empty();
   if (length > 0xffffffffu - sizeof(StringData)) throw std::bad_alloc();
   void* raw = ::operator new(sizeof(StringData) + length);
   auto* d = static_cast<StringData*>(raw);
   d->refs_ = 0;
   d->length_ = static_cast<std::uint32_t>(length);
   d->hash_ = 0;
   std::memcpy(d->bytes_, bytes, length);
   d->bytes_[length] = '\0';
   return d;
}

std::uint32_t StringData::computeHash() const noexcept {
   // FNV-1a, never 0 so that 0 can mean "not computed yet".
   std::uint32_t h = 2166136261u;
   for (std::uint32_t i = 0; i < length_; ++i) {
      h ^= static_cast<unsigned char>(bytes_[i]);
      h *= 16777619u;
   }
   if (h == 0) h = 1;
   hash_ = h;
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
   std::uint32_t start = pos_ < 0 ? 0 : static_cast<std::uint32_t>(pos_);
   if (start >= text_.length()) return String8();
   if (start == 0) return text_;
   return String8(text_.data() + start, text_.length() - start);
}

std::ostream& operator<<(std::ostream& os, StringN const& s) { return os.write(s.data(), s.length()); }

}  // namespace Zef
