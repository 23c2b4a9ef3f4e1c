/*
 * Merges a base table's rows with a type's own and finds the table for a type. A base must be
 * built first, since its rows are copied. Each constructed table joins one mutex-guarded list,
 * which a lookup searches only when the type has no cached answer.
 */
#include <Zef/attrlog/Table.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <Zef/attrlog/Owed.h>

namespace Zef::NboAttrLog {

namespace {
struct Registry {
   std::mutex mutex;
   std::vector<StreamTable const*> tables;
};
Registry& registry() {
   static Registry* r = new Registry();
   return *r;
}
}  // namespace

StreamTable::StreamTable(TypeFn type, StreamTable const* base, std::initializer_list<Row const*> own,
                         Maker make, ArgsWriter writeArgs, MadeFor madeFor)
    : type_(type),
      make_(make),
      writeArgs_(writeArgs),
      madeFor_(madeFor.of || !base ? madeFor : base->madeFor_) {
   if (base) rows_ = base->rows_;
   rows_.insert(rows_.end(), own.begin(), own.end());
   // What an entity owes is kept one bit a row.
   if (rows_.size() > Owed::maxRows) throw std::length_error("a stream table of more than 64 rows");
   std::stable_sort(rows_.begin(), rows_.end(), [](Row const* a, Row const* b) { return a->id() < b->id(); });
   // Sized by the largest id, last after the sort: ids 2 and 5 give six slots, with -1 in 0, 1, 3
   // and 4.
   if (!rows_.empty()) byId_.assign(static_cast<std::size_t>(rows_.back()->id()) + 1, -1);
   for (std::size_t i = 0; i < rows_.size(); ++i)
      byId_[static_cast<std::size_t>(rows_[i]->id())] = static_cast<std::int16_t>(i);
   Registry& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   // The list keeps this address and never drops it, so a table must stay in place while lookups
   // can run.
   r.tables.push_back(this);
}

StreamTable const* StreamTable::of(ZefType const* type) {
   if (!type) return nullptr;
   if (void const* cached = type->zefStreamTable()) return static_cast<StreamTable const*>(cached);
   Registry& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   for (ZefType const* t = type; t; t = t->base()) {
      for (StreamTable const* table : r.tables) {
         if (table->type() == t) {
            // Descriptors are immortal and tables are registered at load: keep the answer.
            type->zefStreamTableIs(table);
            return table;
         }
      }
   }
   // A miss is not cached, so a table registered later can still be found.
   return nullptr;
}

StreamTable const* StreamTable::of(Entity const& e) { return of(e.fwkType()); }

}  // namespace Zef::NboAttrLog
