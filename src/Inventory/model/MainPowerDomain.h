#pragma once

#include <Zef/dir/Dir.h>

namespace Inventory {

// The main power domain: a directory that adds no attribute of its own. Its
// reactors register in, and hear, the directory's reactor list.
class ZEF_EXPORT MainPowerDomain : public Zef::Dir {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;

   // `parentDir` is passed to the directory unchanged; it may be null.
   explicit MainPowerDomain(Zef::Name name, Zef::Dir* parentDir = nullptr) noexcept
       : Dir(std::move(name), parentDir) {}

protected:
   ~MainPowerDomain() override;
};

class ZEF_EXPORT MainPowerDomain::NotifieeConst
    : public Zef::NotifieeFor<MainPowerDomain, Zef::Dir::NotifieeConst> {};

class ZEF_EXPORT MainPowerDomain::Notifiee
    : public Zef::NotifieeMutable<MainPowerDomain, MainPowerDomain::NotifieeConst> {};

// No attributes beyond the directory's.
struct MainPowerDomain::Attr {};

}  // namespace Inventory
