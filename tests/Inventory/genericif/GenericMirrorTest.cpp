/*
 * Sets attributes on the owner's model through generic wrappers, finding each attribute's id by
 * name, then checks with the typed accessors that a mirrored copy holds the same values.
 */
#include <gtest/gtest.h>

#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/Value.h>

#include "../attrlog/Mirror.h"

namespace {

using Op = Zef::GenericIf::AttributeOp;

// A write through the generic interface is the typed one: a mirror carries it.
TEST(GenericMirror, GenericWriteReachesTheCopy) {
   auto system = Inventory::modularSystemFactory("sys");
   system->cardIs(2);
   MirrorTest::Session owner(MirrorTest::Session::Side::owner), copy(MirrorTest::Session::Side::copy);
   owner.publish(system, Zef::NboAttrLog::Access::readOnly);
   copy.mount();
   MirrorTest::exchange(owner, copy);
   auto g = Zef::ZefType::genericIfOf(system.ptr(), false);
   g->attributeOp({g->attributeId("generationIdMarker"), Op::opSet}, nullptr,
                  Zef::valueOf(Fru::GenerationId(41), false));
   auto card = Zef::ZefType::genericIfOf(system->card(2).ptr(), false);
   card->attributeOp({card->attributeId("cardType"), Op::opSet}, nullptr,
                     Zef::valueOf(Zef::String8("lc"), false));
   // The exchange above brought the copy level with the owner before the generic writes were made,
   // so this second one has to carry both of them. Generation id 41 and card type "lc" are then
   // read from the copy's own objects.
   MirrorTest::exchange(owner, copy);
   auto mirrored = Zef::dynamicPtrCast<Inventory::ModularSystem>(copy.root());
   EXPECT_EQ(mirrored->generationIdMarker().value(), 41u);
   EXPECT_EQ(mirrored->card(2)->cardType(), "lc");
   EXPECT_EQ(MirrorTest::describe(*system), MirrorTest::describe(*mirrored));
}

}  // namespace
