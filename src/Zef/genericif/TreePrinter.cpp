#include <Zef/genericif/TreePrinter.h>

#include <ostream>
#include <string>

#include <Zef/entity/Entity.h>
#include <Zef/genericif/Exception.h>
#include <Zef/type/Schema.h>

namespace Zef {

namespace {

using Op = GenericIf::AttributeOp;
constexpr AttributeId nameId = 130;
constexpr AttributeId firstModelId = 258;

bool isEntityWrapper(GenericIf const& g) {
   ZefType const* t = g.type();
   return t && t->isA(Entity::_fwkType());
}

Entity const* entityOf(GenericIf const& g) {
   return isEntityWrapper(g) ? static_cast<Entity const*>(g.voidPtrIs(Entity::_fwkType())) : nullptr;
}

bool isDefault(GenericIf& value) {
   ZefType const* t = value.type();
   if (!t) return false;
   try {
      Ptr<GenericIf> d = t->genericIf(static_cast<void const*>(nullptr), true);
      Ptr<GenericIf> same = value.attributeOp({0, Op::opEquals}, d, nullptr);
      return same && same->strRep() == "true";
   } catch (GenericIfException const&) {
      return false;
   }
}

bool isCollection(ZefAttr const& a) {
   return a.keyType() != nullptr || a.instantiationCode() == instantiatingCollection;
}

class Printer {
public:
   Printer(std::ostream& os, TreeOptions const& options) : os_(os), options_(options) {}

   void entity(GenericIf& w, int depth) {
      Entity const* e = entityOf(w);
      Ptr<GenericIf> name = w.attributeOp({nameId, Op::opGet}, nullptr, nullptr);
      os_ << w.type()->name();
      if (name && !isDefault(*name)) os_ << ' ' << name->strRep();
      os_ << '\n';
      for (auto const& a : w.type()->attributes()) {
         if (!wanted(*w.type(), *a)) continue;
         if (isCollection(*a)) {
            collection(w, e, *a, depth + 1);
         } else {
            single(w, e, *a, depth + 1);
         }
      }
   }

private:
   bool wanted(ZefType const& t, ZefAttr const& a) const {
      if (a.id() < firstModelId) return false;  // the framework's own and the key fwkKey
      for (auto const& arg : t.constructorArgs()) {
         if (arg.name == a.name()) return false;  // written as the member's key or name
      }
      if (a.instantiationCode() == referenceCollection) return false;  // a view over other collections
      return !options_.include || options_.include(t, a);
   }

   void pad(int depth) { os_ << std::string(static_cast<std::size_t>(depth * options_.indent), ' '); }

   // A child is owned by this entity under this attribute; anything else is a reference.
   void member(Ptr<GenericIf> const& value, Entity const* owner, int depth, char const* childMark) {
      if (!value) {
         os_ << " = None\n";
      } else if (!isEntityWrapper(*value)) {
         os_ << " = " << value->strRep() << '\n';
      } else if (Entity const* target = entityOf(*value); target->parent().ptr() != owner) {
         os_ << " -> " << treePath(target) << '\n';
      } else {
         os_ << childMark;
         entity(*value, depth);
      }
   }

   void single(GenericIf& w, Entity const* e, ZefAttr const& a, int depth) {
      Ptr<GenericIf> value;
      try {
         value = w.attributeOp({a.id(), Op::opGet}, nullptr, nullptr);
      } catch (GenericIfException const&) {
         return;  // an attribute the wrapper only forwards
      }
      if (options_.skipDefaults && (!value || (!isEntityWrapper(*value) && isDefault(*value)))) return;
      pad(depth);
      os_ << a.name();
      member(value, e, depth, ": ");
   }

   void collection(GenericIf& w, Entity const* e, ZefAttr const& a, int depth) {
      GenericIf::AttributeIteratorConst it = w.attributeIteratorConst(a.id());
      if (!it.nonNull() && options_.skipDefaults) return;
      pad(depth);
      os_ << a.name() << ':' << (it.nonNull() ? "" : " {}") << '\n';
      for (; it.nonNull(); it.inc()) {
         pad(depth + 1);
         os_ << '[' << it.key()->strRep() << ']';
         member(it.obj(), e, depth + 1, " ");
      }
   }

   std::ostream& os_;
   TreeOptions const& options_;
};

}  // namespace

void printTree(std::ostream& os, GenericIf& root, TreeOptions const& options) {
   Printer(os, options).entity(root, 0);
}

String8 treePath(Entity const* entity) {
   if (!entity) return String8("None");
   Ptr<Entity> parent = entity->parent();
   if (!parent) return String8("/");
   String8 segment = parent->attributeString(entity->parentAttrId());
   Ptr<GenericIf> w = ZefType::genericIfOf(parent.ptr(), true);
   for (auto it = w->attributeIteratorConst(entity->parentAttrId()); it.nonNull(); it.inc()) {
      Ptr<GenericIf> member = it.obj();
      if (member && isEntityWrapper(*member) && entityOf(*member) == entity) {
         segment = segment + "[" + it.key()->strRep() + "]";
         break;
      }
   }
   String8 const above = treePath(parent.ptr());
   return (above == "/" ? String8("/") : above + "/") + segment;
}

}  // namespace Zef
