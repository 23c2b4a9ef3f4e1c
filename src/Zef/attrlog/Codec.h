#pragma once

// How each value type travels. A codec reads back exactly what it writes; a
// key type's reader applies the key's range checks before anything is made.

#include <cstdint>
#include <string>

#include <Zef/attrlog/Protocol.h>
#include <Zef/attrlog/Wire.h>
#include <Zef/core/String.h>

namespace Zef::NboAttrLog {

template <class T>
struct Codec;

template <>
struct Codec<bool> {
   static void write(Writer& w, bool v) { w.boolean(v); }
   static bool read(Reader& r) { return r.boolean(); }
};
template <>
struct Codec<std::uint8_t> {
   static void write(Writer& w, std::uint8_t v) { w.u8(v); }
   static std::uint8_t read(Reader& r) { return r.u8(); }
};
template <>
struct Codec<std::uint16_t> {
   static void write(Writer& w, std::uint16_t v) { w.u16(v); }
   static std::uint16_t read(Reader& r) { return r.u16(); }
};
template <>
struct Codec<std::uint32_t> {
   static void write(Writer& w, std::uint32_t v) { w.u32(v); }
   static std::uint32_t read(Reader& r) { return r.u32(); }
};
template <>
struct Codec<std::int64_t> {
   static void write(Writer& w, std::int64_t v) { w.i64(v); }
   static std::int64_t read(Reader& r) { return r.i64(); }
};
// Whole texts: keys and names. Attribute values that may be long travel in pieces.
// A key or a name, checked where it is encoded: one longer than the protocol
// allows is refused before anything is written.
inline void writeKeyText(Writer& w, StringN const& v) {
   if (v.view().size() > maxKey) throw ProtocolException("a key longer than the protocol allows");
   w.text(v.view());
}

template <>
struct Codec<String8> {
   static void write(Writer& w, StringN const& v) { writeKeyText(w, v); }
   static String8 read(Reader& r) { return String8(r.text(maxKey)); }
};
template <>
struct Codec<Name> {
   static void write(Writer& w, StringN const& v) { writeKeyText(w, v); }
   static Name read(Reader& r) { return Name(r.text(maxKey)); }
};

// The bytes of a key, to remember it in type-erased dirty state.
template <class K>
std::string encodeKey(K const& key) {
   thread_local std::vector<char> bytes;  // kept, so that a key costs one string at most
   bytes.clear();
   Writer w(bytes);
   Codec<K>::write(w, key);
   return std::string(bytes.data(), bytes.size());
}
// The key those bytes hold, range-checked; bytes that hold more than one key
// are refused.
template <class K>
K decodeKey(std::string_view bytes) {
   Reader r(bytes.data(), bytes.size());
   K key = Codec<K>::read(r);
   if (!r.done()) throw ProtocolException("a key followed by stray bytes");
   return key;
}

}  // namespace Zef::NboAttrLog
