#include <Zef/genericif/TreePrinter.h>

#include <ostream>
#include <string>
#include <vector>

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

// Writes the tree with a stack of its own, one frame per entity on the way
// down, so that a tree of any depth (a peer may send one) takes constant
// stack. The text is the one a recursive walk would write.
class Printer {
public:
   Printer(std::ostream& os, TreeOptions const& options) : os_(os), options_(options) {}

   void print(GenericIf& root) {
      enter(Ptr<GenericIf>(&root), 0);
      while (!stack_.empty()) step();
   }

private:
   // An entity being written: the attribute to write next and, while one of
   // its collections is written, the iterator over it.
   struct Frame {
      Ptr<GenericIf> wrapper;
      Entity const* entity;
      int depth;
      std::size_t next = 0;
      bool inCollection = false;
      GenericIf::AttributeIteratorConst member;
   };

   // Writes an entity's first line; its attributes follow from its frame.
   void enter(Ptr<GenericIf> w, int depth) {
      Ptr<GenericIf> name = w->attributeOp({nameId, Op::opGet}, nullptr, nullptr);
      os_ << w->type()->name();
      if (name && !isDefault(*name)) os_ << ' ' << name->strRep();
      os_ << '\n';
      Entity const* e = entityOf(*w);
      stack_.push_back(Frame{std::move(w), e, depth, 0, false, {}});
   }

   void step() {
      Frame& f = stack_.back();
      if (f.inCollection) {
         if (!f.member.nonNull()) {
            f.inCollection = false;
            return;
         }
         pad(f.depth + 2);
         os_ << '[' << f.member.key()->strRep() << ']';
         Ptr<GenericIf> value = f.member.obj();
         f.member.inc();
         member(std::move(value), f.entity, f.depth + 2, " ");
         return;
      }
      auto const& attributes = f.wrapper->type()->attributes();
      if (f.next == attributes.size()) {
         stack_.pop_back();
         return;
      }
      ZefAttr const& a = *attributes[f.next++];
      if (!wanted(*f.wrapper->type(), a)) return;
      if (isCollection(a)) {
         collection(f, a);
      } else {
         single(f, a);
      }
   }

   bool wanted(ZefType const& t, ZefAttr const& a) const {
      if (a.id() < firstModelId) return false;  // the framework's own and the key fwkKey
      for (auto const& arg : t.constructorArgs()) {
         if (arg.name == a.name()) return false;  // written as the member's key or name
      }
      if (a.instantiationCode() == referenceCollection) return false;  // a view over other collections
      return !options_.include || options_.include(t, a);
   }

   void pad(int depth) { os_ << std::string(static_cast<std::size_t>(depth * options_.indent), ' '); }

   // A child is owned by this entity under this attribute and gets a frame of
   // its own; anything else is a reference or a value, written at once.
   void member(Ptr<GenericIf> value, Entity const* owner, int depth, char const* childMark) {
      if (!value) {
         os_ << " = None\n";
      } else if (!isEntityWrapper(*value)) {
         os_ << " = " << value->strRep() << '\n';
      } else if (Entity const* target = entityOf(*value); target->parent().ptr() != owner) {
         os_ << " -> " << treePath(target) << '\n';
      } else {
         os_ << childMark;
         enter(std::move(value), depth);
      }
   }

   void single(Frame& f, ZefAttr const& a) {
      Ptr<GenericIf> value;
      try {
         value = f.wrapper->attributeOp({a.id(), Op::opGet}, nullptr, nullptr);
      } catch (GenericIfException const&) {
         return;  // an attribute the wrapper only forwards
      }
      if (options_.skipDefaults && (!value || (!isEntityWrapper(*value) && isDefault(*value)))) return;
      pad(f.depth + 1);
      os_ << a.name();
      member(std::move(value), f.entity, f.depth + 1, ": ");
   }

   void collection(Frame& f, ZefAttr const& a) {
      GenericIf::AttributeIteratorConst it = f.wrapper->attributeIteratorConst(a.id());
      if (!it.nonNull() && options_.skipDefaults) return;
      pad(f.depth + 1);
      os_ << a.name() << ':' << (it.nonNull() ? "" : " {}") << '\n';
      f.member = std::move(it);
      f.inCollection = true;
   }

   std::ostream& os_;
   TreeOptions const& options_;
   std::vector<Frame> stack_;
};

// The segment of a child's path below its parent: "attribute" or "attribute[key]".
String8 segmentOf(Entity const& child, Entity& parent) {
   String8 segment = parent.attributeString(child.parentAttrId());
   Ptr<GenericIf> w = ZefType::genericIfOf(&parent, true);
   for (auto it = w->attributeIteratorConst(child.parentAttrId()); it.nonNull(); it.inc()) {
      Ptr<GenericIf> member = it.obj();
      if (member && isEntityWrapper(*member) && entityOf(*member) == &child) {
         return segment + "[" + it.key()->strRep() + "]";
      }
   }
   return segment;
}

}  // namespace

void printTree(std::ostream& os, GenericIf& root, TreeOptions const& options) {
   Printer(os, options).print(root);
}

String8 treePath(Entity const* entity) {
   if (!entity) return String8("None");
   // Up to the root in a loop, collecting the segments; then joined once.
   std::vector<String8> segments;
   for (Ptr<Entity const> at(entity);;) {
      Ptr<Entity> parent = at->parent();
      if (!parent) break;
      segments.push_back(segmentOf(*at, *parent));
      at = std::move(parent);
   }
   if (segments.empty()) return String8("/");
   std::string path;
   for (auto it = segments.rbegin(); it != segments.rend(); ++it) path.append("/").append(it->view());
   return String8(std::string_view(path));
}

}  // namespace Zef
