#include <mutex>
#include <unordered_map>
#include <vector>

#include <Zef/genericif/EntityIf.h>
#include <Zef/genericif/Exception.h>
#include <Zef/genericif/Table.h>
#include <Zef/type/Reference.h>
#include <Zef/type/Type.h>

// The generic registry: tables entered by the libraries, found by their
// descriptors. The descriptors' generic hooks answer from it.

namespace Zef {

namespace {

struct Registry {
   std::mutex mutex;
   std::vector<GenericEntityType const*> entityTables;
   std::vector<GenericValueType const*> valueTables;
   std::size_t resolvedEntities = 0;
   std::size_t resolvedValues = 0;
   std::unordered_map<ZefType const*, GenericEntityType const*> entities;
   std::unordered_map<ZefType const*, GenericValueType const*> values;

   // Binds the tables entered since the last look-up to their descriptors.
   // Called after loading, so every descriptor asked for here already exists.
   void resolve() {
      for (; resolvedEntities < entityTables.size(); ++resolvedEntities) {
         GenericEntityType const* t = entityTables[resolvedEntities];
         entities[t->type()] = t;
      }
      for (; resolvedValues < valueTables.size(); ++resolvedValues) {
         GenericValueType const* t = valueTables[resolvedValues];
         values[t->type()] = t;
      }
   }
};

Registry& registry() {
   static Registry* r = new Registry();  // lives as long as the descriptors
   return *r;
}

}  // namespace

void genericTypeEnter(GenericEntityType const& table) {
   Registry& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   r.entityTables.push_back(&table);
}

void genericTypeEnter(GenericValueType const& table) {
   Registry& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   r.valueTables.push_back(&table);
}

// A table once found is kept on its descriptor, which is immortal, so later
// look-ups take no lock.
GenericEntityType const* genericEntityType(ZefType const* type) {
   if (!type) return nullptr;
   if (void const* cached = type->zefGenericEntityTable())
      return static_cast<GenericEntityType const*>(cached);
   Registry& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   r.resolve();
   auto it = r.entities.find(type);
   if (it == r.entities.end()) return nullptr;
   type->zefGenericEntityTableIs(it->second);
   return it->second;
}

GenericValueType const* genericValueType(ZefType const* type) {
   if (!type) return nullptr;
   if (void const* cached = type->zefGenericValueTable()) return static_cast<GenericValueType const*>(cached);
   Registry& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   r.resolve();
   auto it = r.values.find(type);
   if (it == r.values.end()) return nullptr;
   type->zefGenericValueTableIs(it->second);
   return it->second;
}

// ---- the descriptors' generic hooks ----------------------------------------

namespace {
[[noreturn]] void noGenericIf(ZefType const& t) { throwTypeException(t.name().stdString().c_str()); }
}  // namespace

Ptr<GenericIf> ZefType::genericIf_(PtrInterface* p, bool isConst) const {
   GenericEntityType const* table = genericEntityType(this);
   if (!table) noGenericIf(*this);
   return GenericIfEntity::wrap(*table, p, isConst);
}

Ptr<GenericIf> ZefType::genericIf(String8 const& text, bool isConst) const {
   if (GenericValueType const* table = genericValueType(this)) {
      if (!table->fromText) noGenericIf(*this);
      return table->fromText(text, isConst);
   }
   GenericEntityType const* table = genericEntityType(this);
   if (!table) noGenericIf(*this);
   Ptr<Entity> e = strepToValue<Ptr<Entity>>(text);
   if (e && !table->cast(e.ptr())) noGenericIf(*this);
   return GenericIfEntity::wrap(*table, e.ptr(), isConst);
}

Ptr<GenericIf> ZefType::genericIf(void const* value, bool isConst) const {
   auto const* table = static_cast<GenericValueType const*>(zefGenericValueTable());  // found before
   if (!table) table = genericValueType(this);
   if (!table) noGenericIf(*this);
   return table->make(value, isConst);
}

Ptr<GenericIf> ZefType::genericIf(GenericIf const* arguments, bool) const {
   if (GenericValueType const* table = genericValueType(this)) {
      if (!table->fromArguments) noGenericIf(*this);
      return table->fromArguments(arguments);
   }
   GenericEntityType const* table = genericEntityType(this);
   if (!table || !table->fromArguments) noGenericIf(*this);
   return table->fromArguments(arguments);
}

Ptr<GenericIf> ZefType::genericIfOf(PtrInterface const* entity, bool isConst) {
   if (!entity) return nullptr;
   ZefType const* t = entity->fwkType();
   // A class without a table of its own is wrapped as its nearest base that has one.
   while (t && !genericEntityType(t)) t = t->base();
   if (!t) throwTypeException("PtrInterface");
   return t->genericIf_(const_cast<PtrInterface*>(entity), isConst);
}

// ---- attribute names -------------------------------------------------------

String8 Entity::attributeString(AttributeId id) const {
   ZefType const* t = fwkType();
   ZefAttr const* a = t ? t->attribute(id) : nullptr;
   return a ? String8(a->name()) : String8("unknown");
}

}  // namespace Zef
