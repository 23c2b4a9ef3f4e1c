#pragma once

#include <cstdint>

#include <Siblings/ValueTypes.h>
#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

// The small child entities that the sibling model libraries supply: a port
// numbering scheme, a connection endpoint, an SMBus with its devices, a GPIO.

namespace Inventory {

// A way of numbering the ports of a system, identified by its name.
class ZEF_EXPORT PortNumberingScheme : public Zef::Entity {
public:
   class NotifieeConst;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   struct Attr;
   explicit PortNumberingScheme(Zef::Name name) noexcept : Entity(std::move(name)) {}
   Zef::String8 const& description() const noexcept { return description_; }
   void descriptionIs(Zef::String8 v);

protected:
   ~PortNumberingScheme() override;

private:
   Zef::String8 description_;
};

class ZEF_EXPORT PortNumberingScheme::NotifieeConst
    : public Zef::NotifieeFor<PortNumberingScheme, Zef::Entity::NotifieeConst> {
public:
   virtual void onDescription() {}
};

struct PortNumberingScheme::Attr {
   static constexpr Zef::Scalar<&PortNumberingScheme::description_, &NotifieeConst::onDescription>
       description{{258, "description"}};
};

// An entity behind an SMBus device id, identified by its name; the id is fixed
// when the entity is made.
class ZEF_EXPORT Addressed : public Zef::Entity {
public:
   // Reading the device id counts an access.
   Hardware::SmbusDeviceId deviceId() noexcept {
      zefAccessCountInc();
      return deviceId_;
   }
   Hardware::SmbusDeviceId deviceId() const noexcept { return deviceId_; }
   // Whether this child was made with that device id; the read counts an access.
   bool zefMadeFrom(Hardware::SmbusDeviceId id) noexcept { return deviceId() == id; }

protected:
   Addressed(Zef::Name name, Hardware::SmbusDeviceId deviceId) noexcept
       : Entity(std::move(name)), deviceId_(deviceId) {}
   ~Addressed() override;

private:
   Hardware::SmbusDeviceId deviceId_;
};

namespace Smbus {

// An SMBus, identified by its name.
class ZEF_EXPORT Bus : public Zef::Entity {
public:
   class NotifieeConst;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   struct Attr;
   explicit Bus(Zef::Name name) noexcept : Entity(std::move(name)) {}
   std::uint32_t speed() const noexcept { return speed_; }
   void speedIs(std::uint32_t v);

protected:
   ~Bus() override;

private:
   std::uint32_t speed_ = 0;
};

class ZEF_EXPORT Bus::NotifieeConst : public Zef::NotifieeFor<Bus, Zef::Entity::NotifieeConst> {
public:
   virtual void onSpeed() {}
};

struct Bus::Attr {
   static constexpr Zef::Scalar<&Bus::speed_, &NotifieeConst::onSpeed> speed{{258, "speed"}};
};

// A device on an SMBus, identified by its name.
class ZEF_EXPORT Device : public Addressed {
public:
   class NotifieeConst;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   Device(Zef::Name name, Hardware::SmbusDeviceId deviceId) noexcept : Addressed(std::move(name), deviceId) {}

protected:
   ~Device() override;
};

class ZEF_EXPORT Device::NotifieeConst : public Zef::NotifieeFor<Device, Zef::Entity::NotifieeConst> {};

}  // namespace Smbus

// A general-purpose I/O line behind a device, identified by its name.
class ZEF_EXPORT Gpio : public Addressed {
public:
   class NotifieeConst;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   Gpio(Zef::Name name, Hardware::SmbusDeviceId deviceId) noexcept : Addressed(std::move(name), deviceId) {}

protected:
   ~Gpio() override;
};

class ZEF_EXPORT Gpio::NotifieeConst : public Zef::NotifieeFor<Gpio, Zef::Entity::NotifieeConst> {};

}  // namespace Inventory

namespace Fru {

// One end of a connection, keyed by its number.
class ZEF_EXPORT ConnectionEndpoint : public Zef::Entity {
public:
   class NotifieeConst;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   struct Attr;
   explicit ConnectionEndpoint(std::uint32_t id) noexcept : Entity(Zef::Name()), id_(id) {}
   std::uint32_t id() const noexcept { return id_; }
   std::uint32_t const& zefMapKey() const noexcept { return id_; }
   Zef::String8 const& remote() const noexcept { return remote_; }
   void remoteIs(Zef::String8 v);

protected:
   ~ConnectionEndpoint() override;

private:
   std::uint32_t id_;
   Zef::String8 remote_;
};

class ZEF_EXPORT ConnectionEndpoint::NotifieeConst
    : public Zef::NotifieeFor<ConnectionEndpoint, Zef::Entity::NotifieeConst> {
public:
   virtual void onRemote() {}
};

struct ConnectionEndpoint::Attr {
   static constexpr Zef::AttrInfo id{258, "id"};
   static constexpr Zef::Scalar<&ConnectionEndpoint::remote_, &NotifieeConst::onRemote> remote{
       {259, "remote"}};
};

}  // namespace Fru
