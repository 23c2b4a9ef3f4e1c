#pragma once

#include <string>
#include <vector>

#include <Zef/core/Export.h>
#include <Zef/core/Ptr.h>
#include <Zef/type/Type.h>

namespace Zef {

// Records the schemas that modules register: namespaces, types and their
// attributes, in registration order. One reactor is global to the process;
// it exists and is enabled from the start, and a module registers its schema
// only while it is present and enabled.
class ZEF_EXPORT IntrospectionReactor : public PtrInterface {
public:
   struct AttrRecord {
      std::string name;
      AttributeId id;
      ZefAttr::AttrFlags flags;
      ZefAttr::ZefAttrIntrospectionFlags introspection;
      ZefType const* valueType;
      ZefType const* keyType;
   };
   struct TypeRecord {
      std::string qualifiedName;
      ZefType const* type;
      ZefType const* base;
      std::vector<AttrRecord> attributes;
   };

   IntrospectionReactor() = default;

   // The global reactor; null when it is absent.
   static Ptr<IntrospectionReactor> global();
   static void globalIs(Ptr<IntrospectionReactor> const& reactor);

   bool enabled() const noexcept { return enabled_; }
   void enabledIs(bool enabled) noexcept { enabled_ = enabled; }

   void handleNameSpace(char const* name);
   void handleType(Ptr<ZefType const> const& type, Ptr<ZefType const> const& base);
   // Makes a plain attribute on the type, enqueues it there and records it.
   Ptr<ZefAttr> defNoninstantiatingAttr(Ptr<ZefType> const& type, Name name, Ptr<ZefType> const& valueType,
                                        Ptr<ZefType> const& keyType, ZefAttr::AttrFlags const& flags,
                                        ZefAttr::ZefAttrIntrospectionFlags introspection, AttributeId id);
   void handleAttr(Ptr<ZefAttr> const& attr);
   void handleAttrContextExit() {}
   void handleScopeExit();

   std::vector<TypeRecord> const& types() const noexcept { return types_; }
   TypeRecord const* type(std::string_view qualifiedName) const;

private:
   ~IntrospectionReactor() override;
   bool enabled_ = true;
   std::vector<std::string> scopes_;
   std::vector<TypeRecord> types_;
   TypeRecord* current_ = nullptr;
};

}  // namespace Zef
