/*
 * Runs the type-independent half of the generic values and defines the tables of the built-in
 * value types. A wrapper holds a pointer to its type's table, and the base class answers type,
 * text, equality and field reads through that table's hooks and the virtual value(). Wrapper
 * memory passes through a small per-thread free list, which operator delete fills and operator new
 * empties. ArgumentReader walks a copied argument list: next() by position, then finish() to
 * refuse leftovers. The static entry at the end registers the tables.
 */
#include <Zef/genericif/Value.h>

#include <Zef/type/Text.h>

namespace Zef {

namespace {

// The blocks a thread keeps. Plain words in the static thread-local block, so
// that taking and giving one costs a few instructions; the first block kept
// registers the thread's exit, which frees them.
constexpr std::size_t blockSize = 96;
constexpr std::uint32_t blocksKept = 32;
// The link lies inside the released block itself, so keeping a block needs no memory of its own.
struct FreeBlock {
   FreeBlock* next;
};
// From the first kept block until thread exit, blocks in the list plus room equal blocksKept:
// after the first release one is kept and room is 31.
struct Blocks {
   FreeBlock* head;
   std::uint32_t room;  // blocks that may still be kept
   bool exitKnown;
};
// Room starts at 0 although nothing is kept, which sends a thread's first release to giveBack,
// where the exit hook is set up. The initial-exec model draws on the limited static thread-local
// space, so this struct should stay small.
[[gnu::tls_model("initial-exec")]] thread_local Blocks blocks{nullptr, 0, false};

void freeBlocks() noexcept {
   Blocks& b = blocks;
   while (FreeBlock* f = b.head) {
      // The link must be read before the block is freed.
      b.head = f->next;
      ::operator delete(f);
   }
   // exitKnown stays true, so a release after this point cannot start the list again and leak its
   // blocks.
   b.room = 0;  // later releases on this thread go straight back
}
struct AtExit {
   ~AtExit() { freeBlocks(); }
};
// The first block a thread keeps: its exit will free them.
[[gnu::cold, gnu::noinline]] void startKeeping(Blocks& b) noexcept {
   // Passing this declaration for the first time on a thread registers the destructor for that
   // thread's exit.
   thread_local AtExit atExit;
   (void)atExit;
   b.exitKnown = true;
   b.room = blocksKept;
}

// Under the address sanitizer blocks are not kept, so that a wrapper used after
// its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool keepBlocks = false;
#else
constexpr bool keepBlocks = true;
#endif

}  // namespace

void* GenericValueBase::operator new(std::size_t size) {
   if (size > blockSize) return ::operator new(size);
   Blocks& b = blocks;
   if (FreeBlock* f = b.head) {
      b.head = f->next;
      ++b.room;
      return f;
   }
   // Allocates the full blockSize even for a smaller object, so that a kept block fits any later
   // request of up to 96 bytes.
   return ::operator new(blockSize);
}

namespace {
// The caller must have checked that room is not 0; otherwise the unsigned count would wrap and the
// list would lose its limit.
void keep(Blocks& b, void* p) noexcept {
   auto* f = static_cast<FreeBlock*>(p);
   f->next = b.head;
   b.head = f;
   --b.room;
}
// A block that cannot be kept at once: the thread's first, or one too many.
[[gnu::noinline]] void giveBack(void* p, std::size_t size) noexcept {
   Blocks& b = blocks;
   if (keepBlocks && size <= blockSize && !b.exitKnown) {
      startKeeping(b);
      keep(b, p);
      return;
   }
   ::operator delete(p);
}
}  // namespace

void GenericValueBase::operator delete(void* p, std::size_t size) noexcept {
   Blocks& b = blocks;
   // One test of room covers a thread that has kept nothing yet, a full list, a thread past its
   // cleanup and a sanitizer build: in all four it is 0.
   if (size <= blockSize && b.room != 0) {
      keep(b, p);
      return;
   }
   giveBack(p, size);
}

ZefType const* GenericValueBase::type() const { return table_->type(); }

void const* GenericValueBase::voidPtrIs(ZefType const* t) const {
   // Descriptors are compared by address, so a related type is refused too.
   if (t != table_->type()) throwTypeException(table_->name);
   return value();
}

String8 GenericValueBase::strRep() const { return table_->text(value()); }

// The operations of a value: equality on id 0, then its fields, read-only.
Ptr<GenericIf> GenericValueBase::attributeOp(AttributeOp const& op, Ptr<GenericIf const> const& index,
                                             Ptr<GenericIf> const& v) {
   checkWritable(op);
   if (op.id == 0 && op.op == AttributeOp::opEquals) {
      // For equality, index carries the other operand; voidPtrIs then raises a type error if its
      // type differs.
      if (!index) throwTypeException("zefOpArg");
      void const* other = index->voidPtrIs(table_->type());
      return valueOf(table_->equals(value(), other), isConst());
   }
   for (GenericValueRow const& row : table_->rows) {
      if (row.id != op.id) continue;
      if (row.emptyListIndex) {
         // Here the operation is tested before the index, in the other branch after it, which
         // decides the error when both are wrong. A null index fails in the reader, so the empty
         // list must really be passed.
         if (op.op != AttributeOp::opGet) throwOpNotSupportedException(row.name, op.op);
         ArgumentReader arguments(index.ptr());
         arguments.finish(row.name);
      } else {
         if (index) throwBadIndexAttrException(row.name);
         if (op.op != AttributeOp::opGet) throwOpNotSupportedException(row.name, op.op);
      }
      return row.get(value(), isConst());
   }
   // Reached by unknown ids, and by id 0 with an operation other than equality.
   return GenericIf::attributeOp(op, index, v);
}

ArgumentReader::ArgumentReader(GenericIf const* value) {
   // A dynamic_cast of null gives null, so a missing list and a value of another type end in the
   // same error.
   auto const* list = dynamic_cast<GenericIf::List_ const*>(value);
   if (!list) throwTypeException("Zef::GenericIf::List_");
   queue_ = *static_cast<GenericIf::List_::Queue const*>(list->voidPtrIs(GenericIf::List_::_fwkType()));
}

void const* ArgumentReader::next(char const* name, ZefType const* type) {
   if (at_ >= queue_.size() || !queue_[at_]) throwTypeException(name);
   void const* p = queue_[at_]->voidPtrIs(type);
   // Advances only after the type check, so a throwing call leaves the position unchanged.
   ++at_;
   return p;
}

void ArgumentReader::finish(char const* name) const {
   if (more()) throwUnknownArgException(name);
}

// ---- the framework's value types -------------------------------------------

namespace {

template <class S>
String8 numberText(void const* p) {
   auto const v = *static_cast<S const*>(p);
   if constexpr (std::is_signed_v<S>) {
      // Negating the lowest value directly would overflow. For -9223372036854775808, v + 1 negates
      // to 9223372036854775807, and the final 1 is added after the cast to unsigned.
      if (v < 0) return String8("-") + valueToStrep(static_cast<unsigned long long>(-(v + 1)) + 1);
   }
   return valueToStrep(static_cast<unsigned long long>(v));
}
String8 boolText(void const* p) { return String8(*static_cast<bool const*>(p) ? "true" : "false"); }
String8 stringText(void const* p) { return quote(*static_cast<StringN const*>(p)); }

template <class S>
ZefType* builtin() {
   return Builtin<S>::_fwkType();
}

// Each table names itself as the template argument of its own make hook, so the values it makes
// point back to it.
extern GenericValueType const u32Type;
extern GenericValueType const u16Type;
extern GenericValueType const u8Type;
extern GenericValueType const i64Type;
extern GenericValueType const boolType;
extern GenericValueType const stringType;
extern GenericValueType const nameType;

// With no rows, operations other than equality fall through to GenericIf::attributeOp.
constexpr GenericValueType u32Type{&builtin<std::uint32_t>,
                                   "U32",
                                   {},
                                   &GenericValue<std::uint32_t>::make<u32Type>,
                                   &GenericValue<std::uint32_t>::equals,
                                   &numberText<std::uint32_t>};
constexpr GenericValueType u16Type{&builtin<std::uint16_t>,
                                   "U16",
                                   {},
                                   &GenericValue<std::uint16_t>::make<u16Type>,
                                   &GenericValue<std::uint16_t>::equals,
                                   &numberText<std::uint16_t>};
constexpr GenericValueType u8Type{&builtin<std::uint8_t>,
                                  "U8",
                                  {},
                                  &GenericValue<std::uint8_t>::make<u8Type>,
                                  &GenericValue<std::uint8_t>::equals,
                                  &numberText<std::uint8_t>};
// Also serves long, which StoredOf turns into long long.
constexpr GenericValueType i64Type{&builtin<long long>,
                                   "I64",
                                   {},
                                   &GenericValue<long long>::make<i64Type>,
                                   &GenericValue<long long>::equals,
                                   &numberText<long long>};
constexpr GenericValueType boolType{
    &builtin<bool>, "Bool", {}, &GenericValue<bool>::make<boolType>, &GenericValue<bool>::equals, &boolText};
constexpr GenericValueType stringType{&builtin<String8>,
                                      "String8",
                                      {},
                                      &GenericValue<String8>::make<stringType>,
                                      &GenericValue<String8>::equals,
                                      &stringText};
constexpr GenericValueType nameType{
    &builtin<Name>, "Name", {}, &GenericValue<Name>::make<nameType>, &GenericValue<Name>::equals,
    &stringText};

// A new table must be added to this list too, or the registry will not find it by its descriptor.
GenericTypeEntry const entry{u32Type, u16Type, u8Type, i64Type, boolType, stringType, nameType};

}  // namespace

}  // namespace Zef
