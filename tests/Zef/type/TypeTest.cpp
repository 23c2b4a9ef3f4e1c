#include <gtest/gtest.h>

#include <Zef/type/Type.h>

namespace {

struct Mine : Zef::ZefType {
   explicit Mine(char const* name) : ZefType(Zef::Name(name), nullptr, Zef::Entity::_fwkType(), {}) {}
};

Zef::Ptr<Zef::ZefAttr> attributeOf(Zef::Ptr<Mine> const& type) {
   auto a = Zef::create<Zef::ZefAttr>(Zef::Name("width"), type.ptr(), nullptr, nullptr,
                                      Zef::ZefAttr::AttrFlags{}, 0, 130);
   a->keyNameIs(Zef::Name("key"));
   type->attributeQEnq(a);
   type->constructorArgNameQEnq(Zef::Name("name"));
   return a;
}

// A descriptor that a program makes is an ordinary object: released, it goes
// with its node, its attributes and its texts (the leak sanitizer sees any
// that stay). Bound to a qualified name, it lasts with all it holds, as the
// framework's own descriptors do.
TEST(ProgramDescriptors, AReleasedDescriptorIsFreedWholeAndABoundOneLasts) {
   auto mine = Zef::create<Mine>("Mine");
   Zef::Ptr<Zef::ZefAttr> const attr = attributeOf(mine);
   Zef::Ptr<Zef::ZefTypeAttr> node(mine->type_Attr());
   for (Zef::PtrInterface const* part :
        {static_cast<Zef::PtrInterface const*>(mine.ptr()), static_cast<Zef::PtrInterface const*>(node.ptr()),
         static_cast<Zef::PtrInterface const*>(attr.ptr())}) {
      EXPECT_FALSE(part->lasting());
   }
   EXPECT_EQ(node->find(Zef::Name("width")), attr.ptr());
   mine = nullptr;
   EXPECT_EQ(node->references(), 1u);  // only this test holds it now
   EXPECT_EQ(attr->references(), 2u);  // this test and the node
   node = nullptr;
   EXPECT_EQ(attr->references(), 1u);

   auto bound = Zef::create<Mine>("Bound");
   Zef::Ptr<Zef::ZefAttr> const lasting = attributeOf(bound);
   Zef::ZefType::typeNodeIs(bound.ptr(), Zef::Name("Test::Bound"));
   EXPECT_EQ(Zef::ZefType::typeNode(Zef::Name("Test::Bound")), bound.ptr());
   EXPECT_TRUE(bound->lasting());
   EXPECT_TRUE(bound->type_Attr()->lasting());
   EXPECT_TRUE(lasting->lasting());
   auto later = Zef::create<Zef::ZefAttr>(Zef::Name("depth"), bound.ptr(), nullptr, nullptr,
                                          Zef::ZefAttr::AttrFlags{}, 0, 131);
   bound->attributeQEnq(later);
   bound->lastingIs();
   EXPECT_TRUE(later->lasting());  // made lasting again, the parts added since last too
   EXPECT_TRUE(Zef::Entity::_fwkType()->lasting());
   for (auto const& a : Zef::Entity::_fwkType()->attributes())
      EXPECT_TRUE(a->lasting()) << a->name().stdString();
}

}  // namespace
