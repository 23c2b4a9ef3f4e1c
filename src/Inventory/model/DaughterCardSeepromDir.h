#pragma once

#include <Siblings/Children.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace Inventory {

// The SEEPROM devices of daughter cards, one SMBus device per name. A plain
// named entity with its own reactor list. It owns its devices through records
// of the `seeprom` map; a removed device has no parent and lives on as long as
// somebody else holds it.
class ZEF_EXPORT DaughterCardSeepromDir : public Zef::Entity {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using ZefSeeprom = Zef::EntityRecord<Smbus::Device>;
   using SeepromMap = Zef::HashMap<ZefSeeprom, Zef::Name>;

   explicit DaughterCardSeepromDir(Zef::Name name) noexcept : Entity(std::move(name)) {}

   // SEEPROM devices, keyed by their name. The look-up counts an access
   // whether or not the name is found.
   Zef::Ptr<Smbus::Device> seeprom(Zef::Name const& name);
   Zef::Ptr<Smbus::Device const> seeprom(Zef::Name const& name) const;
   SeepromMap::Iterator seepromIter() const { return seeprom_.iterator(); }
   // A new device of this name and id, stored in the map and attached to this
   // directory; counts and announces nothing.
   Zef::Ptr<Smbus::Device> newSeeprom(Zef::Name name, Hardware::SmbusDeviceId deviceId);
   // The device of that name, made and announced when absent. The device id
   // plays no part in the look-up: a device of that name is kept whatever its
   // id. Counts a change either way.
   Zef::ValidPtr<Smbus::Device> seepromIs(Zef::Name name, Hardware::SmbusDeviceId deviceId);
   // Detaches, announces and answers the device; null when absent.
   Zef::Ptr<Smbus::Device> seepromDel(Zef::Name name);
   // The same for the member an iterator stands on; the iterator is not moved.
   Zef::Ptr<Smbus::Device> seepromDel(SeepromMap::Iterator& it);
   // Removes every device, one announcement each, in the map's order.
   void seepromDelAll();
   void seepromNotify(Zef::Name name);

protected:
   // Detaches and announces every device.
   ~DaughterCardSeepromDir() override;

private:
   SeepromMap seeprom_;
};

class ZEF_EXPORT DaughterCardSeepromDir::NotifieeConst
    : public Zef::NotifieeFor<DaughterCardSeepromDir, Zef::Entity::NotifieeConst> {
public:
   virtual void onSeeprom(Zef::Name) {}
   virtual void onSeepromzefImmediate() {}
   virtual void onSeeprom() {}
};

class ZEF_EXPORT DaughterCardSeepromDir::Notifiee
    : public Zef::NotifieeMutable<DaughterCardSeepromDir, DaughterCardSeepromDir::NotifieeConst> {};

struct DaughterCardSeepromDir::Attr {
   using C = DaughterCardSeepromDir;
   using R = C::NotifieeConst;
   static constexpr Zef::WrappedChildren<&C::seeprom_, static_cast<void (R::*)(Zef::Name)>(&R::onSeeprom)>
       seeprom{{258, "seeprom"}};
};

}  // namespace Inventory
