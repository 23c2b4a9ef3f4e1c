#include <Zef/dir/GenericIf.h>

#include <Zef/genericif/Rows.h>

namespace Zef {

namespace {

constexpr GenericRow dirRows[] = {
    rows::children<Dir::Attr::subdir>("name"),
    rows::values<Dir::Attr::entry>(),
    rows::references<Dir::Attr::entityPtr, &Dir::entityPtrIs>(),
};

class DirAdapter final : public DirRelay<Dir::Notifiee> {
public:
   using DirRelay::DirRelay;
};

}  // namespace

constexpr GenericEntityType dirGenericType{
    &Dir::_fwkType, "Dir", &entityGenericType, dirRows, &genericCast<Dir>, &genericAdapterOf<DirAdapter>,
    nullptr};

namespace {
GenericTypeEntry const entry{dirGenericType};
}

}  // namespace Zef
