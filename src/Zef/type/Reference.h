#pragma once

// The text form of entity references, and the readers that turn a whole text
// into a value or a reference.

#include <typeinfo>

#include <Zef/core/Exception.h>
#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/core/String.h>
#include <Zef/entity/Entity.h>
#include <Zef/type/Text.h>

namespace Zef {

// "Ref(N)" for an entity, "None" for null. N names the entity for as long as
// it lives and is never given to another entity, so a text that outlives its
// entity reads back as an error, never as some other object.
ZEF_EXPORT String8 valueToStrepOfRawPtr(Entity const* entity);
// Reads a reference written by valueToStrepOfRawPtr: null for "None"; throws
// RangeException for malformed text or an entity that no longer exists.
ZEF_EXPORT Ptr<Entity> sequenceToValueOfPtr(String8::IteratorConst& pos, String8::IteratorConst const& end);
// Throws RangeException: the text names an object that is not a T.
[[noreturn]] ZEF_EXPORT void cannotConvert(String8::IteratorConst const& pos,
                                           String8::IteratorConst const& end, std::type_info const& wanted);
// Throws RangeException "junk at column C deserializing TEXT".
[[noreturn]] ZEF_EXPORT void junkAfterValue(String8::IteratorConst const& pos, String8 const& text);

// One entity reference of type X at pos; a reference to an object of another
// type is refused.
template <class X>
Ptr<X> sequenceToValue(String8::IteratorConst& pos, String8::IteratorConst const& end, Ptr<X>* = nullptr) {
   Ptr<Entity> any = sequenceToValueOfPtr(pos, end);
   if (!any) return nullptr;
   X* x = dynamic_cast<X*>(any.ptr());
   if (!x) cannotConvert(pos, end, typeid(X));
   return Ptr<X>(x);
}

namespace detail {
template <class T>
T readValue(String8::IteratorConst& pos, String8::IteratorConst const& end, T*) {
   return T(pos, end);
}
template <class X>
Ptr<X> readValue(String8::IteratorConst& pos, String8::IteratorConst const& end, Ptr<X>*) {
   return sequenceToValue<X>(pos, end);
}
}  // namespace detail

// The value that the whole text gives; anything left after it is refused.
template <class T>
T strepToValue(String8 const& text, T* = nullptr) {
   String8::IteratorConst pos(text, 0);
   String8::IteratorConst const end(text, static_cast<std::int32_t>(text.length()));
   T value = detail::readValue(pos, end, static_cast<T*>(nullptr));
   if (pos.position() < end.position()) junkAfterValue(pos, text);
   return value;
}

}  // namespace Zef
