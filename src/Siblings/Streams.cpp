/*
 * Fixes which attributes of the sibling models go out on the attribute log, and with which kind of
 * row. Each table is a function-local static built at its first call, so the FRU table can ask for
 * the component table in its own initialiser, whatever runs first. The initialiser of registered
 * calls the table functions at load; the component table is built there through the FRU table.
 */
#include <Siblings/Streams.h>

#include <Zef/dir/Streams.h>

// The stream tables of the sibling models: one row per streamed attribute.

namespace Inventory {

namespace log = Zef::NboAttrLog;

log::StreamTable const& componentBaseStreamTable() {
   using A = ComponentBase::Attr;
   static log::StreamTable const table = log::StreamTable::base(
       &ComponentBase::_fwkType, nullptr,
       {log::text(A::description), log::text(A::modelName), log::text(A::vendorType),
        log::text(A::hardwareRev), log::text(A::firmwareRev), log::text(A::serialNum), log::text(A::mfgName),
        log::text(A::mfgDate), log::text(A::api), log::scalar(A::requirement), log::scalar(A::uNum)});
   return table;
}

log::StreamTable const& fruBaseStreamTable() {
   using A = FruBase::Attr;
   // Chains on the component table, so the list holds the FRU's own seven attributes. An attribute
   // without a row is not sent: Adapter::changed() returns when index() gives a negative number.
   static log::StreamTable const table =
       log::StreamTable::base(&FruBase::_fwkType, &componentBaseStreamTable(),
                              {log::text(A::kvn), log::valueMap(A::deviation), log::singleChild(A::component),
                               log::scalar(A::managingCellId), log::text(A::sliceId), log::scalar(A::valid),
                               log::scalar(A::generationId)});
   return table;
}

log::StreamTable const& slotDescStreamTable() {
   using A = SlotDesc::Attr;
   // The key, id, has no row here, so Adapter::changed() would pass over an announcement of it.
   static log::StreamTable const table = log::StreamTable::of<SlotDesc>(
       nullptr,
       {log::text(A::slotType), log::scalar(A::label), log::text(A::description), log::text(A::orientation)});
   return table;
}

namespace {

log::StreamTable const& portNumberingSchemeTable() {
   static log::StreamTable const table = log::StreamTable::of<PortNumberingScheme>(
       nullptr, {log::text(PortNumberingScheme::Attr::description)});
   return table;
}
log::StreamTable const& busTable() {
   static log::StreamTable const table =
       log::StreamTable::of<Smbus::Bus>(nullptr, {log::scalar(Smbus::Bus::Attr::speed)});
   return table;
}
log::StreamTable const& deviceTable() {
   // No rows: the device id travels as a constructor argument, through ExtraArgs in Streams.h.
   static log::StreamTable const table = log::StreamTable::of<Smbus::Device>(nullptr, {});
   return table;
}
log::StreamTable const& gpioTable() {
   static log::StreamTable const table = log::StreamTable::of<Gpio>(nullptr, {});
   return table;
}
log::StreamTable const& endpointTable() {
   static log::StreamTable const table = log::StreamTable::of<Fru::ConnectionEndpoint>(
       nullptr, {log::text(Fru::ConnectionEndpoint::Attr::remote)});
   return table;
}

// Every table is registered when the library is loaded.
[[maybe_unused]] bool const registered =
    (fruBaseStreamTable(), slotDescStreamTable(), portNumberingSchemeTable(), busTable(), deviceTable(),
     gpioTable(), endpointTable(), true);

}  // namespace

}  // namespace Inventory
