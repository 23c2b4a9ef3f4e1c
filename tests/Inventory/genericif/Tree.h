/*
 * Builds a ready-made model and gives the tests one way to turn any part of it into text. Tree
 * creates its entities in its member initializers and holds a pointer to each, so a test can
 * detach one from its parent and still use it. Tests find an entity by type with of(), wrap it in
 * its generic interface and compare the str() texts. Log can be registered as a listener on such a
 * wrapper and keeps what it hears in order.
 */
#pragma once

// A small system with one entity of every model type, and the generic
// helpers that the generic-interface tests share.

#include <string>
#include <vector>

#include <Inventory/model/Card.h>
#include <Inventory/model/CardSlotDesc.h>
#include <Inventory/model/Cardplane.h>
#include <Inventory/model/Chassis.h>
#include <Inventory/model/DaughterCardSeepromDir.h>
#include <Inventory/model/DaughterDomain.h>
#include <Inventory/model/EndpointPlaneConnector.h>
#include <Inventory/model/FanTraySlotDesc.h>
#include <Inventory/model/MainPowerDomain.h>
#include <Inventory/model/ModularSystem.h>
#include <Inventory/model/PairedPlaneConnector.h>
#include <Inventory/model/PreMainPowerDomain.h>
#include <Inventory/model/StandbyDomain.h>
#include <Zef/genericif/EntityIf.h>
#include <Zef/genericif/Exception.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Type.h>

namespace generictest {

using Zef::GenericIf;
using Op = GenericIf::AttributeOp;

// Members are initialized in the order they are declared, and many use an earlier one: the
// cardplane needs the chassis, which needs the system. Moving a field above the one it uses would
// read a pointer not yet built. The four domains stand alone and are not children of the system.
struct Tree {
   Zef::Ptr<Inventory::ModularSystem> system = Inventory::modularSystemFactory(Zef::Name("sys"));
   Zef::Ptr<Inventory::Chassis> chassis = system->chassisIs(Zef::Name("ch"));
   Zef::Ptr<Inventory::CardSlotDesc> cardSlot = chassis->cardSlotIs(1);
   Zef::Ptr<Inventory::FanTraySlotDesc> fanTraySlot = chassis->fanTraySlotIs(2);
   Zef::Ptr<Inventory::Cardplane> cardplane = chassis->cardplaneIs(Zef::Name("cp"));
   Zef::Ptr<Inventory::PairedPlaneConnector> paired = cardplane->pairedConnectorIs({1, 1});
   // Uses slot 2 where the paired connector uses slot 1, so the two connectors have different ids
   // and one id finds just one of them.
   Zef::Ptr<Inventory::EndpointPlaneConnector> endpoint = cardplane->endpointConnectorIs({2, 1});
   Zef::Ptr<Inventory::Card> card = system->cardIs(1);
   Zef::Ptr<Inventory::CardToPlaneConnector> connector = card->connectorIs(1);
   Zef::Ptr<Inventory::DaughterCard> daughterCard = card->daughterCardIs(Zef::Name("dc"));
   Zef::Ptr<Inventory::StandbyDomain> standby = Zef::create<Inventory::StandbyDomain>(Zef::Name("sb"));
   Zef::Ptr<Inventory::DaughterDomain> daughter = Zef::create<Inventory::DaughterDomain>(Zef::Name("dd"));
   Zef::Ptr<Inventory::DaughterCardSeepromDir> seepromDir =
       daughter->daughterCardSeepromDirIs(Zef::Name("sd"));
   Zef::Ptr<Inventory::PreMainPowerDomain> preMain =
       Zef::create<Inventory::PreMainPowerDomain>(Zef::Name("pm"));
   Zef::Ptr<Inventory::MainPowerDomain> main = Zef::create<Inventory::MainPowerDomain>(Zef::Name("mn"));

   // The pointers are borrowed and stay good only as long as the tree holds its entities. The
   // order matters too, since of() returns the first match.
   std::vector<Zef::Entity*> entities() const {
      return {system.ptr(),  chassis.ptr(),  cardSlot.ptr(),   fanTraySlot.ptr(), cardplane.ptr(),
              paired.ptr(),  endpoint.ptr(), card.ptr(),       connector.ptr(),   daughterCard.ptr(),
              standby.ptr(), daughter.ptr(), seepromDir.ptr(), preMain.ptr(),     main.ptr()};
   }
   // The first entity of the tree that is a t.
   Zef::Entity* of(Zef::ZefType const* t) const {
      // Derived types match as well, so a base type such as PlaneConnector can be asked for. The
      // result is null when nothing fits, and callers check for that.
      for (Zef::Entity* e : entities()) {
         if (e->fwkType()->isA(t)) return e;
      }
      return nullptr;
   }
};

inline Zef::Ptr<GenericIf> wrap(Zef::Entity const* e, bool isConst = false) {
   return Zef::ZefType::genericIfOf(e, isConst);
}
// A null interface becomes "None", so tests can compare a missing entity as text without a null
// check.
inline std::string str(Zef::Ptr<GenericIf> const& g) { return g ? g->strRep().stdString() : "None"; }
template <class... A>
Zef::Ptr<GenericIf> list(A... args) {
   // With no arguments this gives an empty list, which as an index is not the same as a null
   // pointer.
   return GenericIf::List_::listIs({args...});
}

// Records what a listener hears, as "id" or "id:key".
struct Log : GenericIf::Listener {
   // Repeats are kept, one entry per call, so a test can tell both the order and the number of
   // announcements.
   std::vector<std::string> heard;
   void onAttribute(Zef::AttributeId id) override { heard.push_back(std::to_string(id)); }
   void onAttribute(Zef::AttributeId id, Zef::Ptr<GenericIf const> const& key) override {
      heard.push_back(std::to_string(id) + ":" + key->strRep().stdString());
   }
};

}  // namespace generictest
