#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <Inventory/model/Card.h>
#include <Inventory/model/CardToPlaneConnector.h>
#include <Inventory/model/ModularSystem.h>
#include <Zef/core/Exception.h>
#include <Zef/genericif/TreePrinter.h>

namespace Inventory {
namespace {

// A parent that is the entity itself or one of its descendants is refused,
// with a message that names both, and the entity keeps its place: every walk
// up the tree still ends.
TEST(ParentCycles, AParentThatWouldMakeACycleIsRefusedAndChangesNothing) {
   auto system = modularSystemFactory(Zef::Name("sys"));
   auto card = system->cardIs(3);
   auto connector = card->connectorIs(1);
   std::string const path = Zef::treePath(connector.ptr()).stdString();
   struct Case {
      char const* what;
      Zef::Ptr<Zef::Entity> child;
      Zef::Ptr<Zef::Entity> parent;
      char const* says;
   };
   Case const cases[] = {
       {"itself", card, card, "cannot be a child of itself"},
       {"its child", card, connector, "its own descendant"},
       {"its grandchild", system, connector, "its own descendant"},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.what);
      Zef::Entity* const before = c.child->parent().ptr();
      try {
         c.child->parentIs(c.parent);
         ADD_FAILURE() << "accepted";
      } catch (Zef::RangeException const& e) {
         EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
      EXPECT_EQ(c.child->parent().ptr(), before);
      EXPECT_EQ(Zef::treePath(connector.ptr()).stdString(), path);
   }
   // A parent elsewhere is still taken, and null still unparents.
   auto other = system->cardIs(4);
   connector->parentIs(other);
   EXPECT_EQ(connector->parent().ptr(), other.ptr());
   connector->parentIs(nullptr);
   EXPECT_FALSE(connector->parent());
}

}  // namespace
}  // namespace Inventory
