#pragma once

#include <Inventory/model/PlaneConnectorId.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace Inventory {

// A connector of the cardplane, keyed by its id; its name is empty. The base
// of the endpoint and the paired plane connectors, which announce through its
// reactor list: each subclass's announcements reach only the reactors of that
// subclass's interface, while onZeroReferences() reaches every reactor.
class ZEF_EXPORT PlaneConnector : public Zef::Entity {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;

   explicit PlaneConnector(PlaneConnectorId const& id) noexcept : Entity(Zef::Name()), id_(id) {}

   // The key, fixed by the constructor. Read through a non-const connector it
   // counts an access; through a const one nothing.
   PlaneConnectorId const& id() const noexcept { return id_; }
   PlaneConnectorId const& id() noexcept {
      zefAccessCountInc();
      return id_;
   }
   // The key as an orphan message reads it.
   PlaneConnectorId const& zefKey() noexcept { return id(); }
   PlaneConnectorId const& zefMapKey() const noexcept { return id_; }

protected:
   ~PlaneConnector() override;

private:
   PlaneConnectorId id_;
};

// Announces nothing of its own; reactors of the two subclasses' interfaces
// derive from it.
class ZEF_EXPORT PlaneConnector::NotifieeConst
    : public Zef::NotifieeFor<PlaneConnector, Zef::Entity::NotifieeConst> {};

class ZEF_EXPORT PlaneConnector::Notifiee
    : public Zef::NotifieeMutable<PlaneConnector, PlaneConnector::NotifieeConst> {};

struct PlaneConnector::Attr {
   static constexpr Zef::AttrInfo id{258, "id"};
};

}  // namespace Inventory
