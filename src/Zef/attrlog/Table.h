#pragma once

#include <initializer_list>
#include <tuple>
#include <vector>

#include <Zef/attrlog/Codec.h>
#include <Zef/attrlog/Row.h>
#include <Zef/core/Export.h>
#include <Zef/type/Schema.h>
#include <Zef/type/Type.h>

namespace Zef::NboAttrLog {

// The streamed attributes of one entity type, its base's first, in id order,
// and how an entity of the type is made from the constructor arguments that
// an orphan message carries.
class ZEF_EXPORT StreamTable {
public:
   using Maker = Ptr<Entity> (*)(Reader&);
   using ArgsWriter = void (*)(Entity&, Writer&);
   // What an entity of the type holds counted that no row names: the entity
   // it was made for (see EntityArgs), and how to let go of it.
   struct MadeFor {
      Entity* (*of)(Entity&);
      void (*clear)(Entity&);
   };

   // A table without a MadeFor of its own takes its base's.
   StreamTable(TypeFn type, StreamTable const* base, std::initializer_list<Row const*> own, Maker make,
               ArgsWriter writeArgs, MadeFor madeFor = {});

   // A table for type X: its key (zefMapKey) and ExtraArgs are its constructor
   // arguments; an EntityArgs<X> that can clear its target says what it was made for.
   template <class X>
   static StreamTable of(StreamTable const* base, std::initializer_list<Row const*> own) {
      return StreamTable(&X::_fwkType, base, own, &makeFrom<X>, &writeArgsOf<X>, madeForOf<X>());
   }

   // A table for a base class that is never made on its own.
   static StreamTable base(TypeFn type, StreamTable const* base, std::initializer_list<Row const*> own) {
      return StreamTable(type, base, own, nullptr, nullptr);
   }
   bool makeable() const noexcept { return make_ != nullptr; }

   ZefType const* type() const { return type_(); }
   std::vector<Row const*> const& rows() const noexcept { return rows_; }
   // The index of the row of an attribute id (its sign ignored), or -1.
   int index(AttributeId id) const noexcept {
      std::int64_t const wanted = id < 0 ? -std::int64_t{id} : id;
      return wanted < static_cast<std::int64_t>(byId_.size()) ? byId_[static_cast<std::size_t>(wanted)] : -1;
   }
   Ptr<Entity> make(Reader& r) const { return make_(r); }
   void writeArgs(Entity& e, Writer& w) const { writeArgs_(e, w); }
   // The entity that `e` was made for and holds, or null.
   Entity* madeFor(Entity& e) const { return madeFor_.of ? madeFor_.of(e) : nullptr; }
   void clearMadeFor(Entity& e) const {
      if (madeFor_.clear) madeFor_.clear(e);
   }

   // The table of an entity's type, or of its nearest base that has one.
   static StreamTable const* of(Entity const& e);
   static StreamTable const* of(ZefType const* type);

private:
   template <class X>
   static Ptr<Entity> makeFrom(Reader& r) {
      using K = std::decay_t<decltype(std::declval<X const&>().zefMapKey())>;
      auto args = std::tuple_cat(std::tuple<K>(Codec<K>::read(r)), ExtraArgs<X>::read(r));
      return std::apply([](auto const&... a) { return Ptr<Entity>(create<X>(a...)); }, args);
   }
   // The key is read as a caller reads it: a class whose key read counts an
   // access names that read `zefKey()`; a name is read without counting.
   template <class X>
   static void writeArgsOf(Entity& e, Writer& w) {
      auto& x = static_cast<X&>(e);
      using K = std::decay_t<decltype(x.zefMapKey())>;
      if constexpr (requires { x.zefKey(); }) {
         Codec<K>::write(w, x.zefKey());
      } else {
         Codec<K>::write(w, x.zefMapKey());
      }
      ExtraArgs<X>::write(w, x);
   }

   template <class X>
   static MadeFor madeForOf() {
      if constexpr (requires(X & x) { EntityArgs<X>::clear(x); }) {
         return {[](Entity& e) { return const_cast<Entity*>(EntityArgs<X>::target(static_cast<X&>(e))); },
                 [](Entity& e) { EntityArgs<X>::clear(static_cast<X&>(e)); }};
      } else {
         return {};
      }
   }

   TypeFn type_;
   std::vector<Row const*> rows_;
   std::vector<std::int16_t> byId_;  // row index by attribute id, -1 for none
   Maker make_;
   ArgsWriter writeArgs_;
   MadeFor madeFor_{};
};

}  // namespace Zef::NboAttrLog
