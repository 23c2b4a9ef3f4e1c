#pragma once

#include <cstdint>

#include <Inventory/model/CardConnectorNum.h>
#include <Siblings/Children.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace Inventory {

// One connector of a card toward the cardplane, keyed by its number (its name
// is empty). It owns the connection endpoints of the connector.
class ZEF_EXPORT CardToPlaneConnector : public Zef::Entity {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using EndpointMap = Zef::HashMap<Fru::ConnectionEndpoint, std::uint32_t>;

   // The number is taken as given; its range is the value type's concern.
   explicit CardToPlaneConnector(CardConnectorNum num) noexcept : Entity(Zef::Name()), num_(num) {}

   // The key. Read through a non-const connector it counts an access; through a const one nothing.
   CardConnectorNum num() const noexcept { return num_; }
   CardConnectorNum num() noexcept {
      zefAccessCountInc();
      return num_;
   }
   // The key as an orphan message reads it.
   CardConnectorNum zefKey() noexcept { return num(); }
   CardConnectorNum const& zefMapKey() const noexcept { return num_; }

   std::uint8_t numConnections() const noexcept { return numConnections_; }
   void numConnectionsIs(std::uint8_t v);

   // Connection endpoints, keyed by their id.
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
   // Detaches and announces every endpoint.
   ~CardToPlaneConnector() override;

private:
   CardConnectorNum num_;
   std::uint8_t numConnections_ = 0;
   EndpointMap endpoint_;
};

class ZEF_EXPORT CardToPlaneConnector::NotifieeConst
    : public Zef::NotifieeFor<CardToPlaneConnector, Zef::Entity::NotifieeConst> {
public:
   virtual void onNumConnections() {}
   virtual void onEndpoint(std::uint32_t) {}
   virtual void onEndpointzefImmediate() {}
   virtual void onEndpoint() {}
};

class ZEF_EXPORT CardToPlaneConnector::Notifiee
    : public Zef::NotifieeMutable<CardToPlaneConnector, CardToPlaneConnector::NotifieeConst> {};

struct CardToPlaneConnector::Attr {
   using C = CardToPlaneConnector;
   using R = C::NotifieeConst;
   static constexpr Zef::AttrInfo num{258, "num"};
   static constexpr Zef::Scalar<&C::numConnections_, &R::onNumConnections> numConnections{
       {259, "numConnections"}};
   static constexpr Zef::Children<&C::endpoint_, static_cast<void (R::*)(std::uint32_t)>(&R::onEndpoint)>
       endpoint{{260, "endpoint"}};
};

}  // namespace Inventory
