#pragma once

#include <Inventory/model/DaughterCardSeepromDir.h>
#include <Zef/dir/Dir.h>

namespace Inventory {

// The daughter-card power domain: a directory that owns one directory of
// daughter-card SEEPROMs. It announces through the directory's reactor list;
// only reactors of DaughterDomain::NotifieeConst hear onDaughterCardSeepromDir().
class ZEF_EXPORT DaughterDomain : public Zef::Dir {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;

   // `parentDir` is passed to the directory unchanged; it may be null.
   explicit DaughterDomain(Zef::Name name, Zef::Dir* parentDir = nullptr) noexcept
       : Dir(std::move(name), parentDir) {}

   // The SEEPROM directory: one child identified by its name. The domain holds
   // it; a replaced or removed one has no parent and lives on as long as
   // somebody else holds it.
   Zef::Ptr<DaughterCardSeepromDir> const& daughterCardSeepromDir() const noexcept {
      return daughterCardSeepromDir_;
   }
   // A SEEPROM directory attached to this domain but not stored.
   Zef::Ptr<DaughterCardSeepromDir> newDaughterCardSeepromDir(Zef::Name name);
   // Keeps the stored directory when its name matches; otherwise replaces it.
   // Counts a change either way.
   Zef::ValidPtr<DaughterCardSeepromDir> daughterCardSeepromDirIs(Zef::Name name);
   // Detaches and answers the directory; null when there is none.
   Zef::Ptr<DaughterCardSeepromDir> daughterCardSeepromDirDel();

protected:
   // Detaches and announces the SEEPROM directory, then the directory part goes.
   ~DaughterDomain() override;

private:
   Zef::Ptr<DaughterCardSeepromDir> daughterCardSeepromDir_;
};

class ZEF_EXPORT DaughterDomain::NotifieeConst
    : public Zef::NotifieeFor<DaughterDomain, Zef::Dir::NotifieeConst> {
public:
   virtual void onDaughterCardSeepromDir() {}
};

class ZEF_EXPORT DaughterDomain::Notifiee
    : public Zef::NotifieeMutable<DaughterDomain, DaughterDomain::NotifieeConst> {};

struct DaughterDomain::Attr {
   using C = DaughterDomain;
   using R = C::NotifieeConst;
   static constexpr Zef::SingleChild<&C::daughterCardSeepromDir_, &R::onDaughterCardSeepromDir>
       daughterCardSeepromDir{{386, "daughterCardSeepromDir"}};
};

}  // namespace Inventory
