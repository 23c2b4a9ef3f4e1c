#pragma once

#include <Siblings/Children.h>
#include <Siblings/FruBase.h>

namespace Inventory {

// A daughter card mounted on a card, identified by its name. It owns the SMBus
// device of its SEEPROM and its SMBus buses.
class ZEF_EXPORT DaughterCard : public FruBase {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;
   using SmbusMap = Zef::HashMap<Smbus::Bus, Zef::Name>;

   explicit DaughterCard(Zef::Name name) noexcept : FruBase(std::move(name)) {}

   // The SEEPROM: one device identified by its name together with its device id.
   Zef::Ptr<Smbus::Device> const& seeprom() const noexcept { return seeprom_; }
   Zef::Ptr<Smbus::Device> newSeeprom(Zef::Name name, Hardware::SmbusDeviceId id);
   // Keeps the stored device when both name and id match; otherwise replaces it.
   Zef::ValidPtr<Smbus::Device> seepromIs(Zef::Name name, Hardware::SmbusDeviceId id);
   Zef::Ptr<Smbus::Device> seepromDel();

   // SMBus buses, keyed by their name.
   Zef::Ptr<Smbus::Bus> smbus(Zef::Name const& name);
   Zef::Ptr<Smbus::Bus const> smbus(Zef::Name const& name) const;
   SmbusMap::Iterator smbusIter() const { return smbus_.iterator(); }
   Zef::Ptr<Smbus::Bus> newSmbus(Zef::Name name);
   Zef::ValidPtr<Smbus::Bus> smbusIs(Zef::Name name);
   Zef::Ptr<Smbus::Bus> smbusDel(Zef::Name name);
   Zef::Ptr<Smbus::Bus> smbusDel(SmbusMap::Iterator& it);
   void smbusDelAll();
   void smbusNotify(Zef::Name name);

   Zef::String8 const& fdlHash() const noexcept { return fdlHash_; }
   void fdlHashIs(Zef::String8 v);

protected:
   // Detaches and announces the SEEPROM, then every bus.
   ~DaughterCard() override;

private:
   Zef::Ptr<Smbus::Device> seeprom_;
   SmbusMap smbus_;
   Zef::String8 fdlHash_;
};

class ZEF_EXPORT DaughterCard::NotifieeConst : public Zef::NotifieeFor<DaughterCard, FruBase::NotifieeConst> {
public:
   virtual void onSeeprom() {}
   virtual void onSmbus(Zef::Name) {}
   virtual void onSmbuszefImmediate() {}
   virtual void onSmbus() {}
   virtual void onFdlHash() {}
};

class ZEF_EXPORT DaughterCard::Notifiee
    : public Zef::NotifieeMutable<DaughterCard, DaughterCard::NotifieeConst> {};

struct DaughterCard::Attr {
   using C = DaughterCard;
   using R = C::NotifieeConst;
   static constexpr Zef::SingleChild<&C::seeprom_, &R::onSeeprom> seeprom{{514, "seeprom"}};
   static constexpr Zef::Children<&C::smbus_, static_cast<void (R::*)(Zef::Name)>(&R::onSmbus)> smbus{
       {515, "smbus"}};
   static constexpr Zef::Scalar<&C::fdlHash_, &R::onFdlHash> fdlHash{{516, "fdlHash"}};
};

}  // namespace Inventory
