// Reading a member's key through a non-const entity counts one access on the
// member, and so does writing the orphan message that announces it; a const
// read, and a name, count nothing.

#include <functional>

#include "Populated.h"

namespace {

using namespace MirrorTest;

struct Case {
   char const* what;
   std::function<Zef::Ptr<Zef::Entity>()> make;
   // Reads the key through the non-const entity; null for a class whose key is its name.
   std::function<void(Zef::Entity&)> readKey;
   // Reads the key through the const entity.
   std::function<void(Zef::Entity const&)> readConst;
};

template <class X, class F>
std::function<void(Zef::Entity&)> reading(F f) {
   return [f](Zef::Entity& e) { f(static_cast<X&>(e)); };
}
template <class X, class F>
std::function<void(Zef::Entity const&)> readingConst(F f) {
   return [f](Zef::Entity const& e) { f(static_cast<X const&>(e)); };
}

std::vector<Case> cases() {
   using namespace Inventory;
   auto plane = [](auto f) { return [f] { return Zef::Ptr<Zef::Entity>(f(PlaneConnectorId(2, 3))); }; };
   return {
       {"paired plane connector", plane([](auto id) { return Zef::create<PairedPlaneConnector>(id); }),
        reading<PlaneConnector>([](auto& x) { (void)x.id(); }),
        readingConst<PlaneConnector>([](auto& x) { (void)x.id(); })},
       {"endpoint plane connector", plane([](auto id) { return Zef::create<EndpointPlaneConnector>(id); }),
        reading<PlaneConnector>([](auto& x) { (void)x.id(); }),
        readingConst<PlaneConnector>([](auto& x) { (void)x.id(); })},
       {"plane connector", plane([](auto id) { return Zef::create<PlaneConnector>(id); }),
        reading<PlaneConnector>([](auto& x) { (void)x.id(); }),
        readingConst<PlaneConnector>([](auto& x) { (void)x.id(); })},
       {"card slot description", [] { return Zef::Ptr<Zef::Entity>(Zef::create<CardSlotDesc>(SlotId(4))); },
        reading<CardSlotDesc>([](auto& x) { (void)x.id(); }),
        readingConst<CardSlotDesc>([](auto& x) { (void)x.id(); })},
       {"fan-tray slot description",
        [] { return Zef::Ptr<Zef::Entity>(Zef::create<FanTraySlotDesc>(SlotId(5))); },
        reading<FanTraySlotDesc>([](auto& x) { (void)x.id(); }),
        readingConst<FanTraySlotDesc>([](auto& x) { (void)x.id(); })},
       {"card", [] { return Zef::Ptr<Zef::Entity>(cardFactory(SlotId(6))); },
        reading<Card>([](auto& x) { (void)x.slot(); }), readingConst<Card>([](auto& x) { (void)x.slot(); })},
       {"card connector",
        [] { return Zef::Ptr<Zef::Entity>(Zef::create<CardToPlaneConnector>(CardConnectorNum(7))); },
        reading<CardToPlaneConnector>([](auto& x) { (void)x.num(); }),
        readingConst<CardToPlaneConnector>([](auto& x) { (void)x.num(); })},
       {"chassis", [] { return Zef::Ptr<Zef::Entity>(Zef::create<Chassis>(Zef::Name("c"))); }, nullptr,
        nullptr},
       {"standby domain", [] { return Zef::Ptr<Zef::Entity>(Zef::create<StandbyDomain>(Zef::Name("s"))); },
        nullptr, nullptr},
   };
}

TEST(KeyReads, ANonConstKeyReadAndAnOrphanMessageCountOneAccessEach) {
   for (Case const& c : cases()) {
      SCOPED_TRACE(c.what);
      Zef::Ptr<Zef::Entity> e = c.make();
      std::uint32_t const counted = c.readKey ? 1 : 0;
      if (c.readKey) {
         c.readConst(*e);
         EXPECT_EQ(e->accessCount(), 0u);
         c.readKey(*e);
         EXPECT_EQ(e->accessCount(), 1u);
      }
      std::uint32_t const before = e->accessCount();
      Session owner(Session::Side::owner);
      owner.publish(e, Access::readOnly);  // announces the root by an orphan message
      EXPECT_GT(owner.pendingSize(), 0u);
      EXPECT_EQ(e->accessCount(), before + counted);
      owner.close();
   }
}

// A plain slot description's key read counts nothing, as the base class says.
TEST(KeyReads, APlainSlotDescriptionCountsNothing) {
   auto chassis = Zef::create<Inventory::Chassis>(Zef::Name("c"));
   auto psu = chassis->powerSupplySlotIs(1);
   (void)psu->id();
   EXPECT_EQ(psu->accessCount(), 0u);
   auto slot = chassis->cardSlotIs(2);
   (void)slot->id();
   EXPECT_EQ(slot->accessCount(), 1u);
}

}  // namespace
