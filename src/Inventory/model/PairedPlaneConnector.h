#pragma once

#include <cstdint>

#include <Inventory/model/PlaneConnector.h>

namespace Inventory {

// A plane connector that pairs with another plane connector and records its
// number of pins. Made by the cardplane, which holds it while it is a member.
class ZEF_EXPORT PairedPlaneConnector : public PlaneConnector {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;

   explicit PairedPlaneConnector(PlaneConnectorId const& id) noexcept : PlaneConnector(id) {}

   // The connector this one pairs with, or null: a counted reference, compared
   // by identity, that keeps the peer alive also after it has left its
   // cardplane. Any connector is accepted, this one included, and the peer is
   // not told. Two connectors that name each other (or one that names itself)
   // keep each other alive until one of them is given another peer or null.
   Zef::Ptr<PlaneConnector> const& peer() const noexcept { return peer_; }
   void peerIs(Zef::Ptr<PlaneConnector> const& p);

   std::uint16_t pinCount() const noexcept { return pinCount_; }
   void pinCountIs(std::uint16_t v);

protected:
   // Releases the peer without announcing anything.
   ~PairedPlaneConnector() override;

private:
   Zef::Ptr<PlaneConnector> peer_;
   std::uint16_t pinCount_ = 0;
};

class ZEF_EXPORT PairedPlaneConnector::NotifieeConst
    : public Zef::NotifieeOnBaseList<PairedPlaneConnector, PlaneConnector::NotifieeConst> {
public:
   virtual void onPeer() {}
   virtual void onPinCount() {}
};

class ZEF_EXPORT PairedPlaneConnector::Notifiee
    : public Zef::NotifieeMutable<PairedPlaneConnector, PairedPlaneConnector::NotifieeConst> {};

struct PairedPlaneConnector::Attr {
   using C = PairedPlaneConnector;
   using R = C::NotifieeConst;
   static constexpr Zef::Scalar<&C::peer_, &R::onPeer> peer{{386, "peer"}};
   static constexpr Zef::Scalar<&C::pinCount_, &R::onPinCount> pinCount{{387, "pinCount"}};
};

}  // namespace Inventory
