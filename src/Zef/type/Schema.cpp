/*
 * Carries a module's constant rows into live descriptors and reports each step to the
 * introspection reactor. `registerSchema` takes the type-making lock, requests the descriptors,
 * then lets `registerType` fill them one by one, with `registerAttr` making each attribute. A base
 * must come before the types derived from it, since they copy the attributes it holds at that
 * moment.
 */
#include <Zef/type/Schema.h>

#include <Zef/type/Introspection.h>

namespace Zef {

namespace {

Ptr<ZefType> typeOf(TypeFn fn) { return fn ? Ptr<ZefType>(fn()) : Ptr<ZefType>(); }

void registerAttr(IntrospectionReactor& reactor, Ptr<ZefType> const& type, AttrRow const& row) {
   if (!row.instantiating) {
      reactor.defNoninstantiatingAttr(type, Name(row.name), typeOf(row.valueType), typeOf(row.keyType),
                                      row.flags, row.introspection, row.id);
      return;
   }
   ZefTypeAttr* node = type->type_Attr();
   // Any attribute of this name leaves the node first, so the key lookup below cannot find the one
   // being replaced.
   node->attrDel(Name(row.name));
   // The key is found by name, so its row must come earlier or the attribute be inherited;
   // otherwise the key is null.
   Ptr<ZefAttr> key = row.keyName ? node->attr(Name(row.keyName)) : Ptr<ZefAttr>();
   Ptr<ZefAttr> a =
       node->attrIs(Name(row.name), typeOf(row.valueType), key.ptr(), nullptr, row.flags, row.id);
   if (row.keyType) a->keyTypeIs(row.keyType());
   for (ArgRow const& arg : row.elementArgs) {
      // The name opens an entry and the type completes it, so the two calls must stay in this
      // order.
      a->elementArgNameQEnq(Name(arg.name));
      a->elementArgTypeQEnq(Name(arg.type));
   }
   if (row.keyName) a->keyNameIs(Name(row.keyName));
   if (row.code == instantiatingCollection) a->collectionWordIs(0);
   a->instantiationCodeIs(row.code);
   // The node holds `a` since `attrIs`; this adds it to the type's ordered list, in place of an
   // inherited one with the same name.
   type->attributeQEnq(a);
   reactor.handleAttr(a);
   reactor.handleAttrContextExit();
}

void registerType(IntrospectionReactor& reactor, TypeRow const& row) {
   Ptr<ZefType> type(row.type());
   ZefType const* base = static_cast<ZefType const&>(*type).base();
   reactor.handleType(type, Ptr<ZefType const>(base));
   type->sizeIs(row.size);
   if (row.isValue) {
      type->isValueIs(true);
   } else {
      type->isEntityIs(true);
   }
   type->hasGenericIfSupportIs(true);
   for (ArgRow const& arg : row.constructorArgs) {
      type->constructorArgNameQEnq(Name(arg.name));
      type->constructorArgTypeQEnq(Name(arg.type));
   }
   // Entity has no base, so it gets neither copies nor the hook row, just the attributes of its
   // own table.
   if (!row.isValue && base) {
      {
         // Copy what the base holds now: a base registered earlier in the same
         // run hands on what it registered itself.
         std::vector<Ptr<ZefAttr>> inherited = base->attributes();
         for (auto const& a : inherited) {
            Ptr<ZefAttr> copy = a->copyForType(type);
            type->attributeQEnq(copy);
            reactor.handleAttr(copy);
            reactor.handleAttrContextExit();
         }
      }
      registerAttr(reactor, type, hasAttrLogInterfaceRow());
   }
   // Own rows come after the inherited copies, so a row with an inherited name overrides it.
   for (AttrRow const& a : row.attributes) registerAttr(reactor, type, a);
   // Both lookups go by name through the node and need the attributes entered above.
   if (row.valAttr) type->valAttrIs(type->type_Attr()->attr(Name(row.valAttr)).ptr());
   if (row.defaultCollection) type->defaultCollectionIs(type->type_Attr()->attr(Name(row.defaultCollection)));
   // Registered in full: from now on every thread may hold it and all it holds.
   type->lastingIs();
   reactor.handleScopeExit();
}

ZefType* boolType() { return Builtin<bool>::_fwkType(); }
constexpr ZefAttr::AttrFlags logHookFlags{0x00022001, 0x00000400};  // an attribute-log hook

}  // namespace

AttrRow const& hasAttrLogInterfaceRow() {
   static constexpr AttrRow row = plain("zefHasAttrLogInterface", 154, &boolType, nullptr, logHookFlags, 8);
   return row;
}

void registerSchema(bool& done, char const* nameSpace, std::span<TypeRow const> types,
                    std::span<TypeFn const> requestFirst) {
   // Held before `done` is read, as `done` is a plain bool that several threads may reach.
   TypeMaking const making;
   if (done) return;
   Ptr<IntrospectionReactor> reactor = IntrospectionReactor::global();
   // `done` stays false here, so a later call can still register the schema.
   if (!reactor || !reactor->enabled()) return;
   done = true;
   // Descriptors are requested before the namespace scope opens; a schema registered by such a
   // request would otherwise be recorded inside this namespace.
   for (TypeFn fn : requestFirst) fn();
   for (TypeRow const& row : types) row.type();
   reactor->handleNameSpace(nameSpace);
   for (TypeRow const& row : types) registerType(*reactor, row);
   reactor->handleScopeExit();
}

}  // namespace Zef
