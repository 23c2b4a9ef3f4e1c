/*
 * Implements type descriptors, their attributes and the tree that finds descriptors by qualified
 * name. A `ZefType` keeps its attributes twice, in an ordered list and in the table of its
 * `ZefTypeAttr` node, and `attributeQEnq` updates both. Descriptors are filled first and then made
 * lasting, by `typeNodeIs` when bound and by registration when complete. `TypeMaking` serializes
 * that work, while the tree has a mutex of its own.
 */
#include <Zef/type/Type.h>

#include <map>
#include <mutex>
#include <string>

#include <Zef/core/Exception.h>

namespace Zef {

namespace {
// A lasting descriptor lives until exit and every thread reads it: a text it
// takes is made lasting, so that copying one never writes to it. An ordinary
// descriptor's texts are ordinary, and go with it.
Name textFor(PtrInterface const& owner, Name name) noexcept {
   if (owner.lasting()) name.textLeak();
   return name;
}
}  // namespace

ZefAttr::ZefAttr(Name name, ZefType const* owner, ZefType const* valueType, ZefType const* keyType,
                 AttrFlags flags, ZefAttrIntrospectionFlags introspection, AttributeId id)
    : name_(std::move(name)),
      owner_(owner),
      valueType_(valueType),
      keyType_(keyType),
      flags_(flags),
      introspection_(introspection),
      id_(id) {}

ZefAttr::~ZefAttr() = default;

Ptr<ZefAttr> ZefAttr::copyForType(Ptr<ZefType> const& type) const {
   // Only the owner changes. The key attribute is carried over as it is, so it still points to the
   // one the source used, not to a copy in the new type.
   auto copy = create<ZefAttr>(name_, type.ptr(), valueType_, keyType_, flags_, introspection_, id_);
   copy->keyAttr_ = keyAttr_;
   copy->instantiationCode_ = instantiationCode_;
   copy->collectionWord_ = collectionWord_;
   copy->keyName_ = keyName_;
   copy->elementArgs_ = elementArgs_;
   return copy;
}

void ZefAttr::elementArgNameQEnq(Name name) {
   // Leaves the type empty for the next `elementArgTypeQEnq` to fill: "name" followed by
   // "Zef::Name" gives one entry holding both.
   elementArgs_.push_back({textFor(*this, std::move(name)), Name()});
}

void ZefAttr::keyNameIs(Name name) noexcept { keyName_ = textFor(*this, std::move(name)); }

void ZefAttr::elementArgTypeQEnq(Name type) {
   // A type with no open entry before it gets a new entry with an empty name, so it never
   // overwrites a type already given.
   if (elementArgs_.empty() || !elementArgs_.back().type.empty()) elementArgs_.push_back({Name(), Name()});
   elementArgs_.back().type = textFor(*this, std::move(type));
}

// A plain attribute has no attributes below it; the table is in `ZefTypeAttr`.
Ptr<ZefAttr> ZefAttr::attr(Name) { return nullptr; }
Ptr<ZefAttr const> ZefAttr::attr(Name) const { return nullptr; }

void ZefAttr::lastingIs() {
   // Later changes to a lasting attribute go through `textFor`, which makes new texts lasting too.
   referencesLeak();
   name_.textLeak();
   keyName_.textLeak();
   for (Arg const& a : elementArgs_) {
      a.name.textLeak();
      a.type.textLeak();
   }
}

void ZefTypeAttr::lastingIs() {
   ZefAttr::lastingIs();
   for (auto it = table_.iterator(); it; it.advance()) it->lastingIs();
}

ZefTypeAttr::ZefTypeAttr(ZefType const* owner) : ZefAttr(Name(), owner, nullptr, nullptr, {}, 0, 0) {}
ZefTypeAttr::~ZefTypeAttr() = default;

namespace {
constexpr std::uint32_t lookUpAccesses = 2;
}  // namespace

Ptr<ZefAttr> ZefTypeAttr::attr(Name name) {
   // Lookups from several threads may count at once, even through the const overload, so the
   // addition is atomic. Relaxed order is enough, as the count publishes no other data.
   std::atomic_ref<std::uint32_t>(accessCount_).fetch_add(lookUpAccesses, std::memory_order_relaxed);
   return table_[name];
}

Ptr<ZefAttr const> ZefTypeAttr::attr(Name name) const {
   std::atomic_ref<std::uint32_t>(accessCount_).fetch_add(lookUpAccesses, std::memory_order_relaxed);
   return table_[name];
}

Ptr<ZefAttr> ZefTypeAttr::attrIs(Name name, Ptr<ZefType> const& type, ZefAttr* key, ZefAttr*,
                                 AttrFlags const& flags, AttributeId id) {
   auto a = create<ZefAttr>(std::move(name), owner(), type.ptr(), nullptr, flags, 0, id);
   // The node's owner becomes the attribute's owner, and the unnamed fourth argument is ignored.
   // An attribute of the same name is replaced.
   a->keyAttrIs(key);
   attrEnter(a.ptr());
   return a;
}

Ptr<ZefAttr> ZefTypeAttr::attrDel(Name name) {
   // Held by a Ptr before removal, so the attribute outlives its place in the table and can be
   // returned; null when the name is not there.
   Ptr<ZefAttr> old(table_[name]);
   if (old) table_.remove(old.ptr());
   return old;
}

void ZefTypeAttr::attrEnter(ZefAttr* a) {
   if (ZefAttr* same = table_[a->name()]) {
      // Entering the same attribute again does nothing. Registration relies on this: `attrIs`
      // enters it, then `attributeQEnq` enters it once more.
      if (same == a) return;
      table_.remove(same);
   }
   table_.insert(a);
}

ZefType::ZefType(Name name, ZefType*, ZefType* base, ZefTypeFlags const& flags)
    : Entity(std::move(name)), base_(base), typeFlags_(flags) {
   // The node is made with a pointer back to this type, which it keeps as its owner.
   node_ = create<ZefTypeAttr>(this);
}

void ZefType::lastingIs() {
   referencesLeak();
   Entity::name().textLeak();
   qualifiedName_.textLeak();
   for (ZefAttr::Arg const& a : constructorArgs_) {
      a.name.textLeak();
      a.type.textLeak();
   }
   node_->lastingIs();
   // Attributes in both the table and the list are visited twice, and a type that is bound and
   // then registered runs all this again, so repeating it must do no harm.
   for (auto const& a : attributes_) a->lastingIs();
   if (defaultCollection_) defaultCollection_->lastingIs();
}

ZefType::~ZefType() = default;

bool ZefType::isA(ZefType const* t) const noexcept {
   // The walk starts at the type itself, so a type is its own kind; a null `t` matches nothing.
   for (ZefType const* x = this; x; x = x->base_) {
      if (x == t) return true;
   }
   return false;
}

void ZefType::flagIs(std::uint32_t& word, std::uint32_t bit, bool v) {
   // An unchanged bit ends the call before the write and the constraint step. Clearing bit 4 in
   // word 5 stores 1 and then runs that step; clearing it again does neither.
   if (((word & bit) != 0) == v) return;
   word = v ? (word | bit) : (word & ~bit);
   typeFlagsDoEmbeddedWriteConstraints();
}

void ZefType::constructorArgNameQEnq(Name name) {
   constructorArgs_.push_back({textFor(*this, std::move(name)), Name()});
}

void ZefType::constructorArgTypeQEnq(Name type) {
   // Pairs with `constructorArgNameQEnq` as the element arguments do: the type fills the last
   // entry if that is still open.
   if (constructorArgs_.empty() || !constructorArgs_.back().type.empty())
      constructorArgs_.push_back({Name(), Name()});
   constructorArgs_.back().type = textFor(*this, std::move(type));
}

void ZefType::attributeQEnq(Ptr<ZefAttr> const& a) {
   if (!a) return;
   for (auto& existing : attributes_) {
      if (existing->name() == a->name()) {
         // Replaced in place, so an override keeps the inherited position: parent after name stays
         // second. The node is updated as well, or lookups through it would still give the old
         // attribute.
         existing = a;
         node_->attrEnter(a.ptr());
         return;
      }
   }
   attributes_.push_back(a);
   node_->attrEnter(a.ptr());
}

ZefAttr const* ZefType::attribute(Name const& name) const {
   for (auto const& a : attributes_) {
      if (a->name() == name) return a.ptr();
   }
   return nullptr;
}

ZefAttr const* ZefType::attribute(AttributeId id) const {
   // A linear scan in registration order; if two attributes share an id, the earlier one is
   // returned.
   for (auto const& a : attributes_) {
      if (a->id() == id) return a.ptr();
   }
   return nullptr;
}

Ptr<Entity> ZefType::newEntity(Name const&, Dir*) const {
   throw RangeException(String8("type ") + String8(name()) + " cannot be made from a name");
}

namespace {
std::recursive_mutex& typeMakingMutex() {
   // Recursive because `registerSchema` calls descriptor functions while holding it, and those can
   // lead to another registration on the same thread.
   static auto* m = new std::recursive_mutex();  // lives as long as the descriptors
   return *m;
}
}  // namespace

TypeMaking::TypeMaking() { typeMakingMutex().lock(); }

TypeMaking::~TypeMaking() { typeMakingMutex().unlock(); }

namespace {
// The type tree: qualified names bound to descriptors. Bound at load, read later.
struct TypeTree {
   std::mutex mutex;
   // The transparent comparison lets `typeNode` search with a string view, without building a
   // std::string.
   std::map<std::string, ZefType const*, std::less<>> byName;
};
TypeTree& tree() {
   static TypeTree* t = new TypeTree();  // lives as long as the descriptors
   return *t;
}
}  // namespace

void ZefType::typeNodeIs(ZefType const* type, Name const& qualifiedName) {
   TypeTree& t = tree();
   std::lock_guard<std::mutex> lock(t.mutex);
   // Binding a name again replaces the descriptor it named before.
   t.byName[qualifiedName.stdString()] = type;
   // Bound, it can be found by every thread: it lasts from now on.
   auto* bound = const_cast<ZefType*>(type);
   // Set before `lastingIs`, which also makes this text lasting. Both happen under the tree's
   // lock, so `typeNode` cannot hand out the descriptor before they are done.
   bound->qualifiedName_ = qualifiedName;
   bound->lastingIs();
}

ZefType const* ZefType::typeNode(Name const& qualifiedName) {
   TypeTree& t = tree();
   std::lock_guard<std::mutex> lock(t.mutex);
   auto it = t.byName.find(qualifiedName.view());
   // An unbound name gives null rather than an error.
   return it == t.byName.end() ? nullptr : it->second;
}

}  // namespace Zef
