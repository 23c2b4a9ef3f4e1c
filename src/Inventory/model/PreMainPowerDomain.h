#pragma once

#include <Zef/dir/Dir.h>

namespace Inventory {

// The pre-main power domain: a directory that adds no attribute of its own. Its
// reactors register in, and hear, the directory's reactor list.
class ZEF_EXPORT PreMainPowerDomain : public Zef::Dir {
public:
   class _Type;
   static Zef::ZefType* _fwkType();
   Zef::ZefType const* fwkType() const override;
   class NotifieeConst;
   class Notifiee;
   struct Attr;

   // `parentDir` is passed to the directory unchanged; it may be null.
   explicit PreMainPowerDomain(Zef::Name name, Zef::Dir* parentDir = nullptr) noexcept
       : Dir(std::move(name), parentDir) {}

protected:
   ~PreMainPowerDomain() override;
};

class ZEF_EXPORT PreMainPowerDomain::NotifieeConst
    : public Zef::NotifieeFor<PreMainPowerDomain, Zef::Dir::NotifieeConst> {};

class ZEF_EXPORT PreMainPowerDomain::Notifiee
    : public Zef::NotifieeMutable<PreMainPowerDomain, PreMainPowerDomain::NotifieeConst> {};

// No attributes beyond the directory's.
struct PreMainPowerDomain::Attr {};

}  // namespace Inventory
