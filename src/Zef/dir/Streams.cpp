#include <Zef/attrlog/Row.h>
#include <Zef/attrlog/Table.h>
#include <Zef/dir/Dir.h>
#include <Zef/dir/Streams.h>

// How a directory travels: its subdirectories, entries and entity pointers.

namespace Zef {

NboAttrLog::StreamTable const& dirStreamTable() {
   static NboAttrLog::StreamTable const table = NboAttrLog::StreamTable::of<Dir>(
       nullptr, {NboAttrLog::children(Dir::Attr::subdir), NboAttrLog::valueMap(Dir::Attr::entry),
                 NboAttrLog::valueMap(Dir::Attr::entityPtr)});
   return table;
}

namespace {
[[maybe_unused]] NboAttrLog::StreamTable const& registered = dirStreamTable();
}

}  // namespace Zef
