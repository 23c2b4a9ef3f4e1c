#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <Zef/core/Export.h>
#include <Zef/core/HashMap.h>
#include <Zef/core/Ptr.h>
#include <Zef/core/String.h>
#include <Zef/entity/Entity.h>

namespace Zef {

class Dir;
class GenericIf;
class ZefType;
class ZefTypeAttr;

// The descriptor of one attribute of one type: its name, id, value and key
// types, flags and, for attributes whose elements the framework can make, the
// elements' constructor arguments and an instantiation code. Lasting, with
// its texts, once its type is (ZefType::lastingIs); until then it is freed
// with its last reference, as any object is.
class ZEF_EXPORT ZefAttr : public HashMember {
public:
   struct AttrFlags {
      std::uint32_t word0 = 0;
      std::uint32_t word1 = 0;
      friend constexpr bool operator==(AttrFlags const&, AttrFlags const&) = default;
   };
   using ZefAttrIntrospectionFlags = std::uint32_t;
   struct Arg {
      Name name;
      Name type;
   };

   ZefAttr(Name name, ZefType const* owner, ZefType const* valueType, ZefType const* keyType, AttrFlags flags,
           ZefAttrIntrospectionFlags introspection, AttributeId id);

   Name const& name() const noexcept { return name_; }
   Name const& zefMapKey() const noexcept { return name_; }
   ZefType const* owner() const noexcept { return owner_; }
   ZefType const* valueType() const noexcept { return valueType_; }
   ZefType const* keyType() const noexcept { return keyType_; }
   AttrFlags const& flags() const noexcept { return flags_; }
   ZefAttrIntrospectionFlags introspectionFlags() const noexcept { return introspection_; }
   AttributeId id() const noexcept { return id_; }
   ZefAttr const* keyAttr() const noexcept { return keyAttr_; }
   std::uint32_t instantiationCode() const noexcept { return instantiationCode_; }
   std::uint32_t collectionWord() const noexcept { return collectionWord_; }
   Name const& keyName() const noexcept { return keyName_; }
   std::vector<Arg> const& elementArgs() const noexcept { return elementArgs_; }

   // A copy of this attribute for a type that inherits it.
   virtual Ptr<ZefAttr> copyForType(Ptr<ZefType> const& type) const;
   void keyTypeIs(ZefType const* type) noexcept { keyType_ = type; }
   void instantiationCodeIs(std::uint32_t code) noexcept { instantiationCode_ = code; }
   void collectionWordIs(std::uint32_t word) noexcept { collectionWord_ = word; }
   void keyNameIs(Name name) noexcept;
   void elementArgNameQEnq(Name name);
   void elementArgTypeQEnq(Name type);

   // Look-ups on a type's attribute node; a plain attribute holds none.
   virtual Ptr<ZefAttr> attr(Name name);
   virtual Ptr<ZefAttr const> attr(Name name) const;
   // Makes the attribute and its texts lasting (Zef/core/Ptr.h); a node makes
   // the attributes it holds lasting too.
   virtual void lastingIs();

protected:
   ~ZefAttr() override;
   friend class ZefTypeAttr;
   void keyAttrIs(ZefAttr const* key) noexcept { keyAttr_ = key; }

private:
   Name name_;
   ZefType const* owner_;
   ZefType const* valueType_;
   ZefType const* keyType_;
   AttrFlags flags_;
   ZefAttrIntrospectionFlags introspection_;
   AttributeId id_;
   ZefAttr const* keyAttr_ = nullptr;
   std::uint32_t instantiationCode_ = 0;
   std::uint32_t collectionWord_ = 0;
   Name keyName_;
   std::vector<Arg> elementArgs_;
};

// The node of a type that holds its attributes by name.
class ZEF_EXPORT ZefTypeAttr final : public ZefAttr {
public:
   explicit ZefTypeAttr(ZefType const* owner);

   // Bumps the node's access counter by two, found or not. The count is one
   // atomic addition: every thread may ask at once.
   Ptr<ZefAttr> attr(Name name) override;
   // The attribute of this name, or null. It counts nothing and takes no
   // reference, so threads that share nothing but the descriptors may ask it.
   ZefAttr const* find(Name const& name) const noexcept { return table_[name]; }
   Ptr<ZefAttr const> attr(Name name) const override;
   // Makes an attribute on the node; `key` is the key attribute of a keyed one.
   Ptr<ZefAttr> attrIs(Name name, Ptr<ZefType> const& type, ZefAttr* key, ZefAttr* unused,
                       AttrFlags const& flags, AttributeId id);
   Ptr<ZefAttr> attrDel(Name name);
   // Enters an attribute made elsewhere; replaces one of the same name.
   void attrEnter(ZefAttr* a);
   std::uint32_t accessCount() const noexcept {
      return std::atomic_ref<std::uint32_t>(accessCount_).load(std::memory_order_relaxed);
   }
   std::uint32_t size() const noexcept { return table_.size(); }
   void lastingIs() override;

private:
   ~ZefTypeAttr() override;
   HashMap<ZefAttr, Name> table_;
   mutable std::uint32_t accessCount_ = 0;
};

// The descriptor of a type: its short name, its base, its flags and the schema
// recorded on it. The framework's type tree binds it to its qualified name.
// The descriptors that the framework makes, with their attribute nodes, their
// registered attributes and their texts, are lasting (Zef/core/Ptr.h): every
// thread copies pointers to them without writing to them. The access counters
// that the non-const accessors bump are changed atomically. A descriptor that
// a program makes with create is an ordinary object until it is made lasting
// or bound to a qualified name: released, it is freed whole.
class ZEF_EXPORT ZefType : public Entity {
public:
   struct ZefTypeFlags {
      std::uint32_t word0 = 0;
      std::uint32_t word1 = 0;
   };
   static constexpr std::uint32_t isValueBit = 1u << 0;               // word 0
   static constexpr std::uint32_t isEntityBit = 1u << 27;             // word 1
   static constexpr std::uint32_t hasGenericIfSupportBit = 1u << 29;  // word 1

   ZefType(Name name, ZefType* second, ZefType* base, ZefTypeFlags const& flags);

   // Makes the descriptor lasting with all it holds: its node, its
   // attributes and its texts. Call it before the descriptor is shared
   // between threads, and again once parts are added (a registration ends
   // so); a part replaced before then is freed.
   void lastingIs();

   ZefType const* base() const noexcept { return base_; }
   // Counts an access.
   ZefType* base() noexcept {
      zefSharedAccessCountInc();
      return base_;
   }
   // Whether this type is t or derives from it.
   bool isA(ZefType const* t) const noexcept;
   Name const& qualifiedName() const noexcept { return qualifiedName_; }

   ZefTypeFlags const& typeFlags() const noexcept { return typeFlags_; }
   bool isValue() const noexcept { return typeFlags_.word0 & isValueBit; }
   bool isEntity() const noexcept { return typeFlags_.word1 & isEntityBit; }
   bool hasGenericIfSupport() const noexcept { return typeFlags_.word1 & hasGenericIfSupportBit; }
   void isValueIs(bool v) { flagIs(typeFlags_.word0, isValueBit, v); }
   void isEntityIs(bool v) { flagIs(typeFlags_.word1, isEntityBit, v); }
   void hasGenericIfSupportIs(bool v) { flagIs(typeFlags_.word1, hasGenericIfSupportBit, v); }
   virtual void typeFlagsDoEmbeddedWriteConstraints() {}

   std::uint32_t size() const noexcept { return size_; }
   virtual void sizeIs(std::uint32_t size) { size_ = size; }
   std::vector<Ptr<ZefType>> const& derivedTypes() const noexcept { return derived_; }
   virtual void derivedTypeQEnq(Ptr<ZefType> const& t) { derived_.push_back(t); }
   std::vector<ZefAttr::Arg> const& constructorArgs() const noexcept { return constructorArgs_; }
   virtual void constructorArgNameQEnq(Name name);
   virtual void constructorArgTypeQEnq(Name type);

   // The attributes in declaration order, inherited ones first.
   std::vector<Ptr<ZefAttr>> const& attributes() const noexcept { return attributes_; }
   virtual void attributeQEnq(Ptr<ZefAttr> const& a);
   // The node that holds the attributes by name. Reading it counts an access.
   ZefTypeAttr* type_Attr() noexcept {
      zefSharedAccessCountInc();
      return node_.ptr();
   }
   ZefTypeAttr const* type_Attr() const noexcept { return node_.ptr(); }
   // The attribute of this name, or null.
   ZefAttr const* attribute(Name const& name) const;
   ZefAttr const* attribute(AttributeId id) const;
   ZefAttr const* valAttr() const noexcept { return valAttr_; }
   virtual void valAttrIs(ZefAttr* a) const { valAttr_ = a; }
   ZefAttr const* defaultCollection() const noexcept { return defaultCollection_.ptr(); }
   virtual void defaultCollectionIs(Ptr<ZefAttr> const& a) { defaultCollection_ = a; }

   // Binds a qualified name to a descriptor in the framework's type tree.
   static void typeNodeIs(ZefType const* type, Name const& qualifiedName);
   // The descriptor bound to a qualified name, or null.
   static ZefType const* typeNode(Name const& qualifiedName);

   // A new entity of this type from its name; only types that can be made so
   // override it. The default throws RangeException.
   virtual Ptr<Entity> newEntity(Name const& name, Dir* parent) const;

   // Generic wrappers and values of this type (Zef/genericif). The defaults
   // answer from the table that the type's library entered in the generic
   // registry, and raise the generic type error naming the type when there is
   // none. genericIf_ wraps an entity of this type (over no entity when p is
   // none); genericIf(text) wraps what a text form names; genericIf(value) is
   // a value's copy (the default value for null); genericIf(arguments) makes a
   // new object from an argument list, never read-only.
   virtual Ptr<GenericIf> genericIf_(PtrInterface* p, bool isConst) const;
   virtual Ptr<GenericIf> genericIf(String8 const& text, bool isConst) const;
   virtual Ptr<GenericIf> genericIf(void const* value, bool isConst) const;
   virtual Ptr<GenericIf> genericIf(GenericIf const* arguments, bool isConst) const;
   // The wrapper that an entity's own type makes for it; null for null.
   static Ptr<GenericIf> genericIfOf(PtrInterface const* entity, bool isConst);
   // The generic interface's tables of this type, kept here once found.
   void const* zefGenericEntityTable() const noexcept {
      return genericEntity_.load(std::memory_order_acquire);
   }
   void const* zefGenericValueTable() const noexcept { return genericValue_.load(std::memory_order_acquire); }
   void zefGenericEntityTableIs(void const* t) const noexcept {
      genericEntity_.store(t, std::memory_order_release);
   }
   void zefGenericValueTableIs(void const* t) const noexcept {
      genericValue_.store(t, std::memory_order_release);
   }
   // The attribute log's stream table of this type, kept here once found.
   void const* zefStreamTable() const noexcept { return streamTable_.load(std::memory_order_acquire); }
   void zefStreamTableIs(void const* t) const noexcept { streamTable_.store(t, std::memory_order_release); }

protected:
   ~ZefType() override;

private:
   void flagIs(std::uint32_t& word, std::uint32_t bit, bool v);

   ZefType* base_;
   Name qualifiedName_;
   ZefTypeFlags typeFlags_;
   std::uint32_t size_ = 0;
   std::vector<Ptr<ZefType>> derived_;
   std::vector<ZefAttr::Arg> constructorArgs_;
   std::vector<Ptr<ZefAttr>> attributes_;
   Ptr<ZefTypeAttr> node_;
   mutable ZefAttr const* valAttr_ = nullptr;
   Ptr<ZefAttr> defaultCollection_;
   mutable std::atomic<void const*> genericEntity_{nullptr};
   mutable std::atomic<void const*> genericValue_{nullptr};
   mutable std::atomic<void const*> streamTable_{nullptr};
};

// Descriptors of the framework's built-in types.
template <class T>
struct Builtin {
   ZEF_EXPORT static ZefType* _fwkType();
};

// Held while a descriptor is made or a schema registered: one lock for every
// library, taken again by the same thread as a registration requests the
// descriptors it needs, so that threads asking for a descriptor at once get
// the same one, made once and registered in full.
class ZEF_EXPORT TypeMaking {
public:
   TypeMaking();
   ~TypeMaking();
   TypeMaking(TypeMaking const&) = delete;
   TypeMaking& operator=(TypeMaking const&) = delete;
};

// Creates a type's descriptor on first request, after giving the module that
// owns it the chance to register its whole schema, and keeps it for ever.
// The descriptor is appended to its base's derived types.
template <class Descriptor, class... A>
[[gnu::noinline]] ZefType* lazyTypeMade(ZefType*& cache, void (*moduleInit)(), A const&... args) {
   TypeMaking const making;
   std::atomic_ref<ZefType*> const published(cache);
   if (moduleInit) moduleInit();
   if (ZefType* known = published.load(std::memory_order_relaxed)) return known;
   Ptr<ZefType> made = create<Descriptor>(args...);
   made->lastingIs();
   published.store(made.ptr(), std::memory_order_release);
   if (ZefType* base = made->base()) base->derivedTypeQEnq(made);
   return made.ptr();
}
// The first request makes the descriptor out of line; every later one is a load.
template <class Descriptor, class... A>
ZefType* lazyType(ZefType*& cache, void (*moduleInit)(), A const&... args) {
   if (ZefType* known = std::atomic_ref<ZefType*>(cache).load(std::memory_order_acquire)) [[likely]]
      return known;
   return lazyTypeMade<Descriptor>(cache, moduleInit, args...);
}

}  // namespace Zef
