#pragma once

#include <cstdint>

#include <Inventory/model/PlaneConnector.h>
#include <Siblings/Children.h>

namespace Inventory {

// A plane connector that owns its connection endpoints, keyed by each
// endpoint's number. Made by the cardplane, which holds it while it is a member.
class ZEF_EXPORT EndpointPlaneConnector : public PlaneConnector {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using EndpointMap = Zef::HashMap<Fru::ConnectionEndpoint, std::uint32_t>;

   explicit EndpointPlaneConnector(PlaneConnectorId const& id) noexcept : PlaneConnector(id) {}

   // Connection endpoints: the map holds one reference to each.
   Zef::Ptr<Fru::ConnectionEndpoint> endpoint(std::uint32_t id);
   Zef::Ptr<Fru::ConnectionEndpoint const> endpoint(std::uint32_t id) const;
   EndpointMap::Iterator endpointIter() const { return endpoint_.iterator(); }
   Zef::Ptr<Fru::ConnectionEndpoint> newEndpoint(std::uint32_t id);
   Zef::ValidPtr<Fru::ConnectionEndpoint> endpointIs(std::uint32_t id);
   Zef::Ptr<Fru::ConnectionEndpoint> endpointDel(std::uint32_t id);
   Zef::Ptr<Fru::ConnectionEndpoint> endpointDel(EndpointMap::Iterator& it);
   void endpointDelAll();
   void endpointNotify(std::uint32_t id);

protected:
   // Detaches and announces every endpoint while the reactors still listen.
   ~EndpointPlaneConnector() override;

private:
   EndpointMap endpoint_;
};

class ZEF_EXPORT EndpointPlaneConnector::NotifieeConst
    : public Zef::NotifieeOnBaseList<EndpointPlaneConnector, PlaneConnector::NotifieeConst> {
public:
   virtual void onEndpoint(std::uint32_t) {}
   virtual void onEndpointzefImmediate() {}
   virtual void onEndpoint() {}
};

class ZEF_EXPORT EndpointPlaneConnector::Notifiee
    : public Zef::NotifieeMutable<EndpointPlaneConnector, EndpointPlaneConnector::NotifieeConst> {};

struct EndpointPlaneConnector::Attr {
   using C = EndpointPlaneConnector;
   using R = C::NotifieeConst;
   static constexpr Zef::Children<&C::endpoint_, static_cast<void (R::*)(std::uint32_t)>(&R::onEndpoint)>
       endpoint{{386, "endpoint"}};
};

}  // namespace Inventory
