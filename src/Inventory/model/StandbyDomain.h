#pragma once

#include <Siblings/Children.h>
#include <Zef/dir/Dir.h>

namespace Inventory {

// The standby power domain: a directory that owns one GPIO line. It announces
// through the directory's reactor list, which holds reactors of every
// directory kind; only reactors of StandbyDomain::NotifieeConst hear onGpio().
class ZEF_EXPORT StandbyDomain : public Zef::Dir {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;

   // `parentDir` is passed to the directory unchanged; it may be null.
   explicit StandbyDomain(Zef::Name name, Zef::Dir* parentDir = nullptr) noexcept
       : Dir(std::move(name), parentDir) {}

   // The GPIO: one child identified by its name together with its device id.
   // The domain holds it; a replaced or removed GPIO has no parent and lives
   // on as long as somebody else holds it.
   Zef::Ptr<Gpio> const& gpio() const noexcept { return gpio_; }
   // A GPIO attached to this domain but not stored.
   Zef::Ptr<Gpio> newGpio(Zef::Name name, Hardware::SmbusDeviceId deviceId);
   // Keeps the stored GPIO when name and device id both match (reading the id
   // counts an access on it); otherwise replaces it. Counts a change either way.
   Zef::ValidPtr<Gpio> gpioIs(Zef::Name name, Hardware::SmbusDeviceId deviceId);
   // Detaches and answers the GPIO; null when there is none.
   Zef::Ptr<Gpio> gpioDel();

protected:
   // Detaches and announces the GPIO, then the directory part goes.
   ~StandbyDomain() override;

private:
   Zef::Ptr<Gpio> gpio_;
};

class ZEF_EXPORT StandbyDomain::NotifieeConst
    : public Zef::NotifieeFor<StandbyDomain, Zef::Dir::NotifieeConst> {
public:
   virtual void onGpio() {}
};

class ZEF_EXPORT StandbyDomain::Notifiee
    : public Zef::NotifieeMutable<StandbyDomain, StandbyDomain::NotifieeConst> {};

struct StandbyDomain::Attr {
   using C = StandbyDomain;
   using R = C::NotifieeConst;
   static constexpr Zef::SingleChild<&C::gpio_, &R::onGpio> gpio{{386, "gpio"}};
};

}  // namespace Inventory
