#pragma once

#include <Inventory/model/EndpointPlaneConnector.h>
#include <Inventory/model/PairedPlaneConnector.h>
#include <Inventory/model/PlaneConnectorId.h>
#include <Siblings/Children.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace Inventory {

// The plane into which the cards of a chassis connect: the single, named
// child of its chassis. It owns its power SMBus buses by name and its paired
// and endpoint plane connectors by id; each map holds one reference to each
// member. The two connector maps are separate: an id may be in both.
class ZEF_EXPORT Cardplane : public Zef::Entity {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using PowerSmbusMap = Zef::HashMap<Smbus::Bus, Zef::Name>;
   using PairedConnectorMap = Zef::HashMap<PairedPlaneConnector, PlaneConnectorId>;
   using EndpointConnectorMap = Zef::HashMap<EndpointPlaneConnector, PlaneConnectorId>;

   explicit Cardplane(Zef::Name name) noexcept : Entity(std::move(name)) {}

   // Power SMBus buses, keyed by their name.
   Zef::Ptr<Smbus::Bus> powerSmbus(Zef::Name const& name);
   Zef::Ptr<Smbus::Bus const> powerSmbus(Zef::Name const& name) const;
   PowerSmbusMap::Iterator powerSmbusIter() const { return powerSmbus_.iterator(); }
   Zef::Ptr<Smbus::Bus> newPowerSmbus(Zef::Name name);
   Zef::ValidPtr<Smbus::Bus> powerSmbusIs(Zef::Name name);
   Zef::Ptr<Smbus::Bus> powerSmbusDel(Zef::Name name);
   Zef::Ptr<Smbus::Bus> powerSmbusDel(PowerSmbusMap::Iterator& it);
   void powerSmbusDelAll();
   void powerSmbusNotify(Zef::Name name);

   // Paired plane connectors, keyed by their id.
   Zef::Ptr<PairedPlaneConnector> pairedConnector(PlaneConnectorId const& id);
   Zef::Ptr<PairedPlaneConnector const> pairedConnector(PlaneConnectorId const& id) const;
   PairedConnectorMap::Iterator pairedConnectorIter() const { return pairedConnector_.iterator(); }
   Zef::Ptr<PairedPlaneConnector> newPairedConnector(PlaneConnectorId const& id);
   Zef::ValidPtr<PairedPlaneConnector> pairedConnectorIs(PlaneConnectorId const& id);
   Zef::Ptr<PairedPlaneConnector> pairedConnectorDel(PlaneConnectorId const& id);
   Zef::Ptr<PairedPlaneConnector> pairedConnectorDel(PairedConnectorMap::Iterator& it);
   void pairedConnectorDelAll();
   void pairedConnectorNotify(PlaneConnectorId const& id);

   // Endpoint plane connectors, keyed by their id.
   Zef::Ptr<EndpointPlaneConnector> endpointConnector(PlaneConnectorId const& id);
   Zef::Ptr<EndpointPlaneConnector const> endpointConnector(PlaneConnectorId const& id) const;
   EndpointConnectorMap::Iterator endpointConnectorIter() const { return endpointConnector_.iterator(); }
   Zef::Ptr<EndpointPlaneConnector> newEndpointConnector(PlaneConnectorId const& id);
   Zef::ValidPtr<EndpointPlaneConnector> endpointConnectorIs(PlaneConnectorId const& id);
   Zef::Ptr<EndpointPlaneConnector> endpointConnectorDel(PlaneConnectorId const& id);
   Zef::Ptr<EndpointPlaneConnector> endpointConnectorDel(EndpointConnectorMap::Iterator& it);
   void endpointConnectorDelAll();
   void endpointConnectorNotify(PlaneConnectorId const& id);

protected:
   // Detaches and announces the buses, then the paired connectors, then the
   // endpoint connectors, while the reactors still listen.
   ~Cardplane() override;

private:
   PowerSmbusMap powerSmbus_;
   PairedConnectorMap pairedConnector_;
   EndpointConnectorMap endpointConnector_;
};

class ZEF_EXPORT Cardplane::NotifieeConst : public Zef::NotifieeFor<Cardplane, Zef::Entity::NotifieeConst> {
public:
   virtual void onPowerSmbus(Zef::Name) {}
   virtual void onPowerSmbuszefImmediate() {}
   virtual void onPowerSmbus() {}
   virtual void onPairedConnector(PlaneConnectorId const&) {}
   virtual void onPairedConnectorzefImmediate() {}
   virtual void onPairedConnector() {}
   virtual void onEndpointConnector(PlaneConnectorId const&) {}
   virtual void onEndpointConnectorzefImmediate() {}
   virtual void onEndpointConnector() {}
};

class ZEF_EXPORT Cardplane::Notifiee : public Zef::NotifieeMutable<Cardplane, Cardplane::NotifieeConst> {};

struct Cardplane::Attr {
   using C = Cardplane;
   using R = C::NotifieeConst;
   static constexpr Zef::Children<&C::powerSmbus_, static_cast<void (R::*)(Zef::Name)>(&R::onPowerSmbus)>
       powerSmbus{{258, "powerSmbus"}};
   static constexpr Zef::Children<&C::pairedConnector_,
                                  static_cast<void (R::*)(PlaneConnectorId const&)>(&R::onPairedConnector)>
       pairedConnector{{259, "pairedConnector"}};
   static constexpr Zef::Children<&C::endpointConnector_,
                                  static_cast<void (R::*)(PlaneConnectorId const&)>(&R::onEndpointConnector)>
       endpointConnector{{260, "endpointConnector"}};
   // Every plane connector by id: a view named in the schema only. The class
   // has no field, operation or announcement for it.
   static constexpr Zef::AttrInfo planeConnector{261, "planeConnector"};
};

}  // namespace Inventory
