/*
 * Turns a stream of nested calls into a flat list of type records. `handleNameSpace` and
 * `handleType` each open a scope that one `handleScopeExit` closes, and attributes reported in
 * between go to the record `current_` points at.
 */
#include <Zef/type/Introspection.h>

namespace Zef {

namespace {
Ptr<IntrospectionReactor>& globalReactor() {
   // Allocated and never deleted, so the slot can still be used while other static objects are
   // destroyed at exit.
   static Ptr<IntrospectionReactor>* reactor = new Ptr<IntrospectionReactor>(create<IntrospectionReactor>());
   return *reactor;
}
}  // namespace

IntrospectionReactor::~IntrospectionReactor() = default;

Ptr<IntrospectionReactor> IntrospectionReactor::global() { return globalReactor(); }
void IntrospectionReactor::globalIs(Ptr<IntrospectionReactor> const& reactor) { globalReactor() = reactor; }

void IntrospectionReactor::handleNameSpace(char const* name) { scopes_.emplace_back(name); }

void IntrospectionReactor::handleType(Ptr<ZefType const> const& type, Ptr<ZefType const> const& base) {
   std::string qualified;
   // With "Zef" open, a type named "Entity" is recorded as "Zef::Entity".
   for (auto const& s : scopes_) qualified += s + "::";
   qualified += type->name().stdString();
   scopes_.push_back(type->name().stdString());
   types_.push_back({qualified, type.ptr(), base.ptr(), {}});
   // Taken again after each push, because growth of `types_` moves the records and leaves older
   // pointers dangling. The same holds for pointers that `type()` returned.
   current_ = &types_.back();
}

Ptr<ZefAttr> IntrospectionReactor::defNoninstantiatingAttr(
    Ptr<ZefType> const& type, Name name, Ptr<ZefType> const& valueType, Ptr<ZefType> const& keyType,
    ZefAttr::AttrFlags const& flags, ZefAttr::ZefAttrIntrospectionFlags introspection, AttributeId id) {
   auto a =
       create<ZefAttr>(std::move(name), type.ptr(), valueType.ptr(), keyType.ptr(), flags, introspection, id);
   type->attributeQEnq(a);
   handleAttr(a);
   return a;
}

void IntrospectionReactor::handleAttr(Ptr<ZefAttr> const& a) {
   // Outside a type there is no record to add to, so the attribute goes unrecorded.
   if (!current_ || !a) return;
   current_->attributes.push_back(
       {a->name().stdString(), a->id(), a->flags(), a->introspectionFlags(), a->valueType(), a->keyType()});
}

void IntrospectionReactor::handleScopeExit() {
   if (!scopes_.empty()) scopes_.pop_back();
   current_ = nullptr;
}

IntrospectionReactor::TypeRecord const* IntrospectionReactor::type(std::string_view qualifiedName) const {
   for (auto const& t : types_) {
      if (t.qualifiedName == qualifiedName) return &t;
   }
   return nullptr;
}

}  // namespace Zef
