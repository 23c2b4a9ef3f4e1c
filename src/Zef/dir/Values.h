#pragma once

// The values that a directory keeps under a name beside its plain entries.

#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/core/String.h>
#include <Zef/entity/Entity.h>

namespace Zef {

class ZefType;

// Two texts kept together, as a compatibility entry or entry state holds them.
class ZEF_EXPORT TextPair {
public:
   static ZefType* _fwkType();
   TextPair() = default;
   TextPair(String8 first, String8 second) noexcept : first_(std::move(first)), second_(std::move(second)) {}
   // Reads the text form that valueToStrep writes; fields left out stay empty.
   TextPair(String8::IteratorConst& it, String8::IteratorConst const& end);
   String8 const& first() const noexcept { return first_; }
   String8 const& second() const noexcept { return second_; }
   friend bool operator==(TextPair const&, TextPair const&) = default;

private:
   String8 first_;
   String8 second_;
};

// A counted reference to an entity, with how it is to be followed: `sync`
// follows the target's changes as they happen, `defer` leaves the target to be
// resolved later. The directory gives the two flags no meaning of its own.
class ZEF_EXPORT EntityRef {
public:
   static ZefType* _fwkType();
   EntityRef() = default;
   explicit EntityRef(Ptr<Entity> entity, bool sync = false, bool defer = false) noexcept
       : entity_(std::move(entity)), sync_(sync), defer_(defer) {}
   // Reads the text form that valueToStrep writes; fields left out stay null
   // or false. The entity must still live.
   EntityRef(String8::IteratorConst& it, String8::IteratorConst const& end);
   Ptr<Entity> const& entity() const noexcept { return entity_; }
   bool sync() const noexcept { return sync_; }
   bool defer() const noexcept { return defer_; }
   friend bool operator==(EntityRef const&, EntityRef const&) = default;

private:
   Ptr<Entity> entity_;
   bool sync_ = false;
   bool defer_ = false;
};

// "Value('Zef::TextPair', ** {'first': 'A', 'second': 'B'})".
ZEF_EXPORT String8 valueToStrep(TextPair const& pair);
// "Value('Zef::EntityRef', ** {'entity': Ref(N), 'sync': true, 'defer': false})",
// the entity in the text form of references ("None" for null).
ZEF_EXPORT String8 valueToStrep(EntityRef const& ref);

}  // namespace Zef
