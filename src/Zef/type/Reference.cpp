/*
 * Writes entity references as serial numbers and resolves such text back to living entities. A
 * serial is given out when an entity is first written, kept in the entity, and mapped to it in one
 * process-wide table until `zefForgetReference` removes it. One mutex guards the table, the
 * counter and the entities' serials.
 */
#include <Zef/type/Reference.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Zef {

namespace {
// Entities whose reference has been written as text, by their serial. An
// entity leaves when it is destroyed (Entity::~Entity calls forgetReference).
struct References {
   std::mutex mutex;
   std::uint64_t next = 1;
   std::unordered_map<std::uint64_t, Entity*> bySerial;
};
References& registry() {
   static References* r = new References();
   return *r;
}
}  // namespace

std::uint64_t Entity::zefReferenceSerial() const {
   References& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   // Zero means that no serial was given yet. Counting starts at 1, so the first entity written
   // becomes Ref(1), the next Ref(2), and writing the first again still gives Ref(1).
   if (refSerial_ == 0) {
      refSerial_ = r.next++;
      r.bySerial.emplace(refSerial_, const_cast<Entity*>(this));
   }
   return refSerial_;
}

void Entity::zefForgetReference() noexcept {
   References& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   // An entity that was never written has serial 0, which is no key in the table, so nothing is
   // erased.
   r.bySerial.erase(refSerial_);
}

String8 valueToStrepOfRawPtr(Entity const* entity) {
   if (!entity) return String8("None");
   return String8("Ref(") + valueToStrep(entity->zefReferenceSerial()) + ")";
}

Ptr<Entity> sequenceToValueOfPtr(String8::IteratorConst& pos, String8::IteratorConst const& end) {
   String8::IteratorConst probe = pos;
   try {
      // Failure here only means that the text is not "None"; `pos` still stands at the start for
      // the "Ref(" form.
      needString(probe, end, " None");
      pos = probe;
      return nullptr;
   } catch (RangeException const&) {
   }
   needString(pos, end, " Ref(");
   std::int64_t const serial = readInteger(pos, end);
   needString(pos, end, " )");
   References& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   // A negative number turns into a huge key here, so the test below also refuses it by sign.
   auto it = r.bySerial.find(static_cast<std::uint64_t>(serial));
   // An entity whose release has begun (pinned) is dead to readers of its text.
   if (serial <= 0 || it == r.bySerial.end() || (it->second->countWord() & CountWord::pinned)) {
      throw RangeException(String8("no entity is named Ref(") +
                           valueToStrep(static_cast<unsigned long long>(serial)) + ")");
   }
   // The reference is taken before the lock is released, so the entity cannot leave the table
   // between being found and being counted.
   return Ptr<Entity>(it->second);
}

void cannotConvert(String8::IteratorConst const& pos, String8::IteratorConst const&,
                   std::type_info const& wanted) {
   throw RangeException(String8("cannot convert the reference before column ") +
                        valueToStrep(static_cast<unsigned long long>(pos.position())) + " to " +
                        wanted.name());
}

void junkAfterValue(String8::IteratorConst const& pos, String8 const& text) {
   char column[32];
   std::snprintf(column, sizeof column, "%lld", static_cast<long long>(pos.position()));
   throw RangeException(String8("junk at column ") + column + " deserializing " + text);
}

}  // namespace Zef
