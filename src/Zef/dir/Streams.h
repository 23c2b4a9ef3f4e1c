#pragma once

#include <Zef/attrlog/Table.h>

namespace Zef {

// The stream table of Zef::Dir, the base of the directory types' tables.
ZEF_EXPORT NboAttrLog::StreamTable const& dirStreamTable();

}  // namespace Zef
