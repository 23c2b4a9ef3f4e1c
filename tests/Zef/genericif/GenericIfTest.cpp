// The generic interface's mechanism, shown on the framework's own directory:
// values and argument lists, the order of checks, the relay with and without
// holding changes back, and the lifetime rules of wrappers and iterators.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Zef/core/Exception.h>
#include <Zef/dir/Dir.h>
#include <Zef/dir/GenericIf.h>
#include <Zef/genericif/Exception.h>
#include <Zef/genericif/Value.h>
#include <Zef/type/Type.h>

namespace {

using Zef::GenericIf;
using Op = GenericIf::AttributeOp;
// The tests pass these ids straight to attributeOp, and the strings expected from Log contain them
// as text, as in "259:'a'c". A renumbered attribute therefore has to be changed here and in those
// literals too.
constexpr Zef::AttributeId subdir = 259, compatibilityEntryState = 262, entry = 263, compatibilityEntry = 264,
                           entityPtr = 266, entityRef = 270;

Zef::Ptr<GenericIf> wrap(Zef::Ptr<Zef::Dir> const& d, bool isConst = false) {
   // Wrappers are writable unless isConst is given, and that flag carries over to the children and
   // iterators a wrapper hands out.
   return Zef::ZefType::genericIfOf(d.ptr(), isConst);
}
Zef::Ptr<GenericIf> name(char const* n) { return Zef::valueOf(Zef::Name(n), false); }
Zef::Ptr<GenericIf> text(char const* t) { return Zef::valueOf(Zef::String8(t), false); }
// A null pointer reads as "null", which keeps it apart from a wrapper that exists but holds no
// entity: that one prints "None".
std::string str(Zef::Ptr<GenericIf> const& g) { return g ? g->strRep().stdString() : "null"; }

// Records what a listener hears, as "id" or "id:key".
struct Log : GenericIf::Listener {
   std::vector<std::string> heard;
   void onAttribute(Zef::AttributeId id) override { heard.push_back(std::to_string(id)); }
   void onAttribute(Zef::AttributeId id, Zef::Ptr<GenericIf const> const& key) override {
      // The trailing "c" records that the key arrived read-only. A listener on a read-only wrapper
      // logs "259:'a'c" for a new subdirectory a, and one on a writable wrapper logs "259:'a'".
      heard.push_back(std::to_string(id) + ":" + key->strRep().stdString() + (key->isConst() ? "c" : ""));
   }
};

TEST(GenericValue, RoundTripsThroughItsDescriptorAndRefusesOtherTypes) {
   auto v = Zef::valueOf(std::uint32_t{7}, true);
   EXPECT_EQ(Zef::valueFrom<std::uint32_t>(*v), 7u);
   EXPECT_TRUE(v->isConst());
   EXPECT_EQ(v->strRep(), "7");
   EXPECT_TRUE(v->clone()->isConst());
   try {
      // The type must match exactly. The value 7 would fit in sixteen bits, yet the read is
      // refused, and the message names the type held, U32, not the type asked for.
      Zef::valueFrom<std::uint16_t>(*v);
      FAIL();
   } catch (Zef::GenericIfTypeException const& e) {
      EXPECT_EQ(e.message().stdString(), "U32");
   }
   // Attribute id 0 addresses the value itself, and the operand of the comparison travels as the
   // index argument, not as the value. Without an operand the same call raises the type error.
   auto eq = v->attributeOp({0, Op::opEquals}, Zef::valueOf(std::uint32_t{7}, false), nullptr);
   EXPECT_TRUE(Zef::valueFrom<bool>(*eq));
   EXPECT_THROW(v->attributeOp({0, Op::opEquals}, nullptr, nullptr), Zef::GenericIfTypeException);
   EXPECT_EQ(Zef::valueOf(std::int64_t{-5}, false)->strRep(), "-5");
   // The text form is quoted and escaped so that it can be read back: the three characters a'b
   // become 'a\'b', where the backslash is doubled here just for the C++ literal.
   EXPECT_EQ(Zef::valueOf(Zef::String8("a'b"), false)->strRep(), "'a\\'b'");
}

TEST(ArgumentReader, ReadsByPositionAndRefusesWhatIsMissingOrLeftOver) {
   // The null second element stands for an argument that was not given. Reading it fails as if the
   // list had ended there, and the message is the parameter name passed to read.
   auto list = GenericIf::List_::listIs({name("a"), nullptr});
   Zef::ArgumentReader reader(list.ptr());
   EXPECT_EQ(reader.read<Zef::Name>("first"), "a");
   try {
      reader.read<Zef::Name>("second");
      FAIL();
   } catch (Zef::GenericIfTypeException const& e) {
      EXPECT_EQ(e.message().stdString(), "second");
   }
   EXPECT_EQ(list->arguments().size(), 2u);  // the caller's list is unchanged

   auto two = GenericIf::List_::listIs({name("a"), name("b")});
   Zef::ArgumentReader surplus(two.ptr());
   surplus.read<Zef::Name>("first");
   // One of the two arguments has been read, so finish finds b left over and raises. A reader that
   // skips finish lets surplus arguments through unnoticed.
   EXPECT_THROW(surplus.finish("thing"), Zef::GenericIfUnknownArgException);
   try {
      // The list check happens in the constructor, before any read, and here the message names the
      // type expected and not the one given.
      Zef::ArgumentReader notAList(name("x").ptr());
      FAIL();
   } catch (Zef::GenericIfTypeException const& e) {
      EXPECT_EQ(e.message().stdString(), "Zef::GenericIf::List_");
   }
   // A long list is released without deep recursion.
   auto big = GenericIf::List_::listIs();
   // There is no expectation to check: the test passes when the list, released at the end of this
   // scope, goes without exhausting the stack.
   for (int i = 0; i < 100000; ++i) big->argumentEnq(name("x"));
}

TEST(GenericDir, ChecksInOrderAndChangesNothingOnFailure) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   auto w = wrap(dir);
   auto ro = wrap(dir, true);
   // One refused operation. The field kind says which exception must arrive and text is its exact
   // message. The target is a raw pointer, so w and ro have to stay alive for as long as the table
   // is used.
   struct Case {
      GenericIf* target;
      Op op;
      Zef::Ptr<GenericIf> index;
      Zef::Ptr<GenericIf> value;
      char const* kind;
      char const* text;
   };
   // The rows pin down which check wins. Id 9999 on the read-only wrapper fails as const, so that
   // test comes before the id is looked up. A stray index on opSet of subdir is refused although
   // its argument list is valid. A missing argument is reported by parameter name (name, entry,
   // zef_index), and one of the wrong type by the name of the type given (String8).
   std::vector<Case> const cases = {
       {ro.ptr(),
        {subdir, Op::opSet},
        nullptr,
        GenericIf::List_::listIs({name("a")}),
        "const",
        "attempting to modify a const instance"},
       {ro.ptr(), {9999, Op::opDel}, nullptr, nullptr, "const", "attempting to modify a const instance"},
       {w.ptr(), {subdir, Op::opSet}, name("a"), GenericIf::List_::listIs({name("a")}), "index", "subdir"},
       {w.ptr(), {subdir, Op::opSet}, nullptr, name("a"), "type", "Zef::GenericIf::List_"},
       {w.ptr(), {subdir, Op::opSet}, nullptr, GenericIf::List_::listIs(), "type", "name"},
       {w.ptr(),
        {subdir, Op::opSet},
        nullptr,
        GenericIf::List_::listIs({name("a"), name("b")}),
        "arg",
        "subdir"},
       {w.ptr(), {subdir, Op::opSet}, nullptr, GenericIf::List_::listIs({text("a")}), "type", "String8"},
       {w.ptr(), {subdir, Op::opEquals}, nullptr, nullptr, "op", "subdir"},
       {w.ptr(), {subdir, -1}, nullptr, nullptr, "op", "subdir"},
       {w.ptr(), {subdir, Op::opGet}, nullptr, nullptr, "type", "name"},
       {w.ptr(), {entry, Op::opSet}, name("k"), nullptr, "type", "entry"},
       {w.ptr(), {entry, Op::opSet}, nullptr, text("v"), "type", "zef_index"},
       {w.ptr(), {131, Op::opSet}, nullptr, nullptr, "op", "parent"},
   };
   for (Case const& c : cases) {
      SCOPED_TRACE(c.text);
      // Taken afresh for each case, so a refused operation that still counted as a change is
      // reported under its own trace.
      std::uint32_t const changes = dir->changeCount();
      try {
         c.target->attributeOp(c.op, c.index, c.value);
         ADD_FAILURE() << "no error";
      } catch (Zef::GenericIfConstException const& e) {
         // Each handler compares the expected kind with its own, so an exception of the wrong
         // class shows up as a mismatch between the two kinds and the loop goes on to the next
         // case.
         EXPECT_STREQ(c.kind, "const");
         EXPECT_EQ(e.message().stdString(), c.text);
      } catch (Zef::GenericIfBadIndexException const& e) {
         EXPECT_STREQ(c.kind, "index");
         EXPECT_EQ(e.message().stdString(), c.text);
      } catch (Zef::GenericIfTypeException const& e) {
         EXPECT_STREQ(c.kind, "type");
         EXPECT_EQ(e.message().stdString(), c.text);
      } catch (Zef::GenericIfUnknownArgException const& e) {
         EXPECT_STREQ(c.kind, "arg");
         EXPECT_EQ(e.message().stdString(), c.text);
      } catch (Zef::GenericIfOpNotSupportedException const& e) {
         EXPECT_STREQ(c.kind, "op");
         EXPECT_EQ(e.message().stdString(), c.text);
         // The exception carries the refused operation number unchanged, including the -1 that
         // names no operation.
         EXPECT_EQ(e.code(), c.op.op);
      }
      EXPECT_EQ(dir->changeCount(), changes);
      EXPECT_EQ(dir->subdirs(), 0u);
   }
}

TEST(GenericDir, ReadsWritesAndCountsAsTheTypedOperations) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   auto w = wrap(dir);
   auto a = w->attributeOp({subdir, Op::opSet}, nullptr, GenericIf::List_::listIs({name("a")}));
   // The cast picks the address of the Entity base. That is the address the wrapper must hand out,
   // even though the type asked for is the directory's own.
   EXPECT_EQ(a->voidPtrIs(Zef::Dir::_fwkType()),
             static_cast<Zef::Entity const*>(dir->subdir(Zef::Name("a")).ptr()));
   // Counting members disregards the index: no subdirectory is called ignored, and the answer is
   // still 1.
   EXPECT_EQ(str(w->attributeOp({subdir, Op::opMemberCount}, name("ignored"), nullptr)), "1");
   std::uint32_t const access = dir->accessCount();
   // A read that finds nothing returns null without raising, but it still counts as an access. The
   // membership test further down leaves accessCount where it was.
   EXPECT_EQ(w->attributeOp({subdir, Op::opGet}, name("zz"), nullptr), nullptr);
   EXPECT_EQ(dir->accessCount(), access + 1);
   EXPECT_EQ(str(w->attributeOp({subdir, Op::opContains}, name("a"), nullptr)), "true");
   EXPECT_EQ(dir->accessCount(), access + 1);

   w->attributeOp({entry, Op::opSet}, name("k"), text("v"));
   EXPECT_EQ(dir->entry(Zef::Name("k")), "v");
   // Unlike a missing subdirectory, which reads as null, a missing entry reads as a value holding
   // the empty text.
   EXPECT_EQ(str(w->attributeOp({entry, Op::opGet}, name("absent"), nullptr)), "''");
   // Deleting returns what was removed, so a caller needs no separate read beforehand.
   EXPECT_EQ(str(w->attributeOp({entry, Op::opDel}, name("k"), nullptr)), "'v'");

   // An entity is written by passing its wrapper as the value; the directory then stores the
   // entity behind it, as the pointer comparison shows.
   w->attributeOp({entityPtr, Op::opSet}, name("p"), a);
   EXPECT_EQ(dir->entityPtr(Zef::Name("p")).ptr(), dir->subdir(Zef::Name("a")).ptr());
   EXPECT_EQ(str(w->attributeOp({130, Op::opGet}, nullptr, nullptr)), "'root'");
   EXPECT_EQ(w->attributeId("entry"), entry);
   EXPECT_EQ(w->attributeId("nothing"), GenericIf::unknownAttributeId);
   EXPECT_EQ(dir->attributeString(entry), "entry");
   EXPECT_EQ(w->attributeOp({subdir, Op::opDel}, name("a"), nullptr)->strRep(), a->strRep());
   EXPECT_EQ(dir->subdirs(), 0u);
}

// The directory's value types, found by name and made from their constructor
// arguments or from their own text, as a program that knows no C++ type of
// them would: written into the directory, read back and compared.
TEST(GenericDirValues, AreMadeByArgumentsOrByTheirTextAndWrittenToTheDirectory) {
   auto const* pairType = Zef::ZefType::typeNode(Zef::Name("Zef::TextPair"));
   auto const* refType = Zef::ZefType::typeNode(Zef::Name("Zef::EntityRef"));
   // The lookup by name can yield null, and both pointers are dereferenced in the loop, so the
   // test has to stop here and not merely record a failure.
   ASSERT_TRUE(pairType && refType);
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   auto w = wrap(dir);
   auto sub = w->attributeOp({subdir, Op::opSet}, nullptr, GenericIf::List_::listIs({name("sub")}));
   auto yes = Zef::valueOf(true, false);
   auto equal = [](Zef::Ptr<GenericIf> const& a, Zef::Ptr<GenericIf> const& b) {
      return str(a->attributeOp({0, Op::opEquals}, b, nullptr)) == "true";
   };
   struct Case {
      Zef::ZefType const* type;
      Zef::AttributeId attribute;
      Zef::Ptr<GenericIf> arguments;
      char const* text;
   };
   // The rows for the reference type have no expected text, because it would contain the text form
   // of sub, which is not fixed here. They are still checked by the round trip. Leaving out the
   // two flags, as the last row does, is allowed.
   Case const cases[] = {
       {pairType, compatibilityEntryState, GenericIf::List_::listIs({text("v1"), text("it's")}),
        "Value('Zef::TextPair', ** {'first': 'v1', 'second': 'it\\'s'})"},
       {pairType, compatibilityEntry, GenericIf::List_::listIs(),
        "Value('Zef::TextPair', ** {'first': '', 'second': ''})"},
       {refType, entityRef, GenericIf::List_::listIs({sub, yes, Zef::valueOf(false, false)}), nullptr},
       {refType, entityRef, GenericIf::List_::listIs({sub}), nullptr},
   };
   for (Case const& c : cases) {
      auto made = c.type->genericIf(c.arguments.ptr(), false);
      SCOPED_TRACE(str(made));
      EXPECT_EQ(made->type(), c.type);
      if (c.text) {
         EXPECT_EQ(str(made), c.text);
      }
      // This overload parses text where the one above took an argument list. Making the value
      // again from its own text must give an equal value that prints the same.
      auto again = c.type->genericIf(made->strRep(), false);
      EXPECT_TRUE(equal(made, again));
      EXPECT_EQ(str(again), str(made));
      // It is the parsed copy that is written, so the read back also covers the text route. Both
      // reference rows use the key k of entityRef, and the later one overwrites the earlier.
      w->attributeOp({c.attribute, Op::opSet}, name("k"), again);
      EXPECT_TRUE(equal(w->attributeOp({c.attribute, Op::opGet}, name("k"), nullptr), made));
   }
   EXPECT_EQ(dir->compatibilityEntryState(Zef::Name("k")), Zef::TextPair("v1", "it's"));
   // What remains is the last row's value, made from sub alone, so this also shows that omitted
   // flags equal the defaults of the C++ constructor.
   EXPECT_EQ(dir->entityRef(Zef::Name("k")), Zef::EntityRef(dir->subdir(Zef::Name("sub"))));
   // Blanks between the parts are allowed, fields may come in any order or be left out.
   auto loose =
       pairType->genericIf(Zef::String8(" Value ( 'Zef::TextPair' , ** { 'second' : 'b' } ) "), false);
   // The field left out, first, falls back to empty text, which makes the loose form equal to a
   // pair built from '' and 'b'.
   EXPECT_TRUE(
       equal(loose, pairType->genericIf(GenericIf::List_::listIs({text(""), text("b")}).ptr(), false)));
   auto flags =
       refType->genericIf(Zef::String8("Value('Zef::EntityRef', ** {'defer': true, 'entity': None})"), false);
   // Printing uses a fixed field order whatever order was read: defer came first in the input and
   // comes last here, and sync, which was not given, appears as false.
   EXPECT_EQ(str(flags), "Value('Zef::EntityRef', ** {'entity': None, 'sync': false, 'defer': true})");
}

TEST(GenericDirValues, RefuseWrongArgumentsAndMalformedText) {
   auto const* pairType = Zef::ZefType::typeNode(Zef::Name("Zef::TextPair"));
   auto const* refType = Zef::ZefType::typeNode(Zef::Name("Zef::EntityRef"));
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   struct ArgCase {
      Zef::ZefType const* type;
      Zef::Ptr<GenericIf> arguments;
      char const* kind;
      char const* message;
   };
   // The message depends on the failure: a missing argument gives the parameter name (second,
   // entity), a wrong type gives the type received (Name, String8), a surplus gives the short name
   // of the type being built, and something other than a list gives the list type that was
   // expected.
   ArgCase const argCases[] = {
       {pairType, GenericIf::List_::listIs({text("a")}), "type", "second"},
       {pairType, GenericIf::List_::listIs({text("a"), name("b")}), "type", "Name"},
       {pairType, GenericIf::List_::listIs({text("a"), text("b"), text("c")}), "arg", "TextPair"},
       {pairType, text("a"), "type", "Zef::GenericIf::List_"},
       {refType, GenericIf::List_::listIs(), "type", "entity"},
       {refType, GenericIf::List_::listIs({text("a")}), "type", "String8"},
       {refType, GenericIf::List_::listIs({wrap(dir), text("a")}), "type", "String8"},
       {refType,
        GenericIf::List_::listIs(
            {wrap(dir), Zef::valueOf(true, false), Zef::valueOf(true, false), Zef::valueOf(true, false)}),
        "arg", "EntityRef"},
   };
   for (ArgCase const& c : argCases) {
      SCOPED_TRACE(str(c.arguments));
      try {
         c.type->genericIf(c.arguments.ptr(), false);
         ADD_FAILURE() << "no error";
      } catch (Zef::GenericIfTypeException const& e) {
         EXPECT_STREQ(c.kind, "type");
         EXPECT_EQ(e.message().stdString(), c.message);
      } catch (Zef::GenericIfUnknownArgException const& e) {
         EXPECT_STREQ(c.kind, "arg");
         EXPECT_EQ(e.message().stdString(), c.message);
      }
   }
   // The directory and its wrapper are temporaries that go at the end of this statement, while the
   // string is a copy that stays. It is therefore well-formed text for an entity that no longer
   // exists, and reading it back must fail.
   std::string const gone =
       str(Zef::ZefType::genericIfOf(Zef::create<Zef::Dir>(Zef::Name("gone")).ptr(), false));
   struct TextCase {
      Zef::ZefType const* type;
      std::string text;
      char const* message;  // the start of the range failure's message
   };
   // Messages nest: a failure inside a field is prefixed with that field's name, while one in the
   // outer form is not. The entity row gives just the prefix, as the rest of the message is left
   // open.
   TextCase const textCases[] = {
       {pairType, "Value('Zef::TextPair', ** {'first': 'a', 'third': 'c'})",
        "TextPair has no such attribute: third"},
       {pairType, "Value('Zef::TextPair', ** {'first': 7})", "attribute first: malformed text"},
       {pairType, "Value('Zef::TextPair', ** {'first': 'a'", "premature end of value type TextPair"},
       {pairType, "Value('Zef::EntityRef', ** {})", "malformed text"},
       {pairType, "Value('Zef::TextPair', ** {}) junk", "junk"},
       {refType, "Value('Zef::EntityRef', ** {'sync': yes})", "attribute sync: malformed text"},
       {refType, "Value('Zef::EntityRef', ** {'entity': " + gone + "})", "attribute entity: "},
   };
   for (TextCase const& c : textCases) {
      SCOPED_TRACE(c.text);
      try {
         c.type->genericIf(Zef::String8(std::string_view(c.text)), false);
         ADD_FAILURE() << "no error";
      } catch (Zef::RangeException const& e) {
         // Searching backwards from position 0 can match there and nowhere else, so this is a test
         // for a prefix.
         EXPECT_EQ(e.message().stdString().rfind(c.message, 0), 0u) << e.message().stdString();
      }
   }
}

TEST(GenericDir, ReadOnlyWrapperHandsOutReadOnlyChildren) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   dir->subdirIs(Zef::Name("a"));
   auto ro = wrap(dir, true);
   EXPECT_TRUE(ro->attributeOp({subdir, Op::opGet}, name("a"), nullptr)->isConst());
   auto it = ro->attributeIteratorConst(subdir);
   ASSERT_TRUE(it.nonNull());
   EXPECT_TRUE(it.obj()->isConst());
   EXPECT_TRUE(it.key()->isConst());
   auto rw = wrap(dir);
   auto it2 = rw->attributeIteratorConst(subdir);
   EXPECT_FALSE(it2.obj()->isConst());
   // The key is read-only even here, where the object is writable: constness of the object follows
   // the wrapper, constness of the key does not.
   EXPECT_TRUE(it2.key()->isConst());
}

TEST(GenericRelay, TellsListenersAtOnceOrWhenHeldChangesAreDelivered) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   auto w = wrap(dir, true);
   auto log = Zef::create<Log>();
   // Listening is no modification, so a read-only wrapper accepts a listener.
   w->listenerIs(log);
   dir->subdirIs(Zef::Name("a"));
   EXPECT_EQ(log->heard, (std::vector<std::string>{"259:'a'c"}));

   log->heard.clear();
   w->holdsChangesIs(true);
   dir->entryIs(Zef::Name("one"), "1");             // one member: told with its key
   for (int i = 0; i < 300; ++i) {                  // many changes of one collection: told as a whole,
      dir->subdirIs(Zef::Name(std::to_string(i)));  // however many, never wrapping back to one
   }
   EXPECT_TRUE(log->heard.empty());
   w->deliverHeldChanges();
   // The entry changed before the subdirectories but is heard after them, so held changes are not
   // delivered in the order they happened. The 300 changes come without a key because no single
   // member describes them.
   EXPECT_EQ(log->heard, (std::vector<std::string>{"259", "263:'one'c"}));
   log->heard.clear();
   // Delivery empties what was held, so a second call has nothing to tell.
   w->deliverHeldChanges();
   EXPECT_TRUE(log->heard.empty());
   w->holdsChangesIs(false);
   dir->subdirDel(Zef::Name("0"));
   EXPECT_EQ(log->heard, (std::vector<std::string>{"259:'0'c"}));
}

// Drops its wrapper, the last reference to it, while being told.
struct Dropper : GenericIf::Listener {
   Zef::Ptr<GenericIf> wrapper;
   int told = 0;
   void onAttribute(Zef::AttributeId, Zef::Ptr<GenericIf const> const&) override {
      ++told;
      // If this was the last reference, the wrapper loses it while it is still in the middle of
      // telling its listeners. Only the overload with a key does this, so a change told as a whole
      // leaves the wrapper in place.
      wrapper = nullptr;
   }
};
struct Thrower : GenericIf::Listener {
   std::vector<Zef::AttributeId> failures;
   void onAttribute(Zef::AttributeId, Zef::Ptr<GenericIf const> const&) override {
      throw std::runtime_error("x");
   }
   void onNotificationException(Zef::AttributeId id) override { failures.push_back(id); }
};

TEST(GenericRelay, SurvivesListenersThatDropTheWrapperOrThrow) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   auto thrower = Zef::create<Thrower>();
   auto dropper = Zef::create<Dropper>();
   auto log = Zef::create<Log>();
   {
      auto w = wrap(dir);
      w->listenerIs(thrower);
      w->listenerIs(dropper);
      w->listenerIs(log);
      // Once w goes at the end of this block, the dropper has the one remaining reference and
      // decides when the wrapper goes.
      dropper->wrapper = w;
   }
   dir->subdirIs(Zef::Name("a"));  // the wrapper goes away during this announcement
   EXPECT_EQ(dropper->told, 1);
   // The exception went back to the listener that threw, with the id of the attribute, and did not
   // keep the two listeners after it from hearing.
   EXPECT_EQ(thrower->failures, (std::vector<Zef::AttributeId>{subdir}));
   EXPECT_EQ(log->heard.size(), 1u);
   // With the wrapper gone its reactor has left the directory's list, which is why the next
   // subdirectory reaches nobody.
   EXPECT_EQ(dir->reactorCount(), 0u);
   dir->subdirIs(Zef::Name("b"));
   EXPECT_EQ(log->heard.size(), 1u);
}

TEST(GenericRelay, HeldDeliveryGoesOnWhenAListenerDropsTheLastHolderOfWrapperAndEntity) {
   auto dropper = Zef::create<Dropper>();
   auto log = Zef::create<Log>();
   {
      // The wrapper alone holds the directory, and the dropper alone holds the wrapper.
      auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
      auto w = wrap(dir);
      w->listenerIs(dropper);
      w->listenerIs(log);
      dropper->wrapper = w;
      w->holdsChangesIs(true);
      dir->subdirIs(Zef::Name("a"));
      dir->entryIs(Zef::Name("e"), "v");
   }
   // The call is made through the very pointer that the first listener clears, so the wrapper and
   // the directory have to be held for the length of the delivery. The second change, 263, still
   // reaches the log with its key.
   dropper->wrapper->deliverHeldChanges();  // the first change drops both
   EXPECT_EQ(dropper->wrapper, nullptr);
   EXPECT_EQ(log->heard, (std::vector<std::string>{"259:'a'", "263:'e'"}));
}

TEST(GenericWrapper, SwitchesAndZombieMarksTakeWrapperAndAdapterTogether) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   auto w = wrap(dir);
   auto log = Zef::create<Log>();
   w->listenerIs(log);
   EXPECT_EQ(dir->reactorCount(), 1u);
   // Marking the reactors also takes the wrapper's adapter off the directory. A change made in the
   // meantime is lost, not held: after the mark is lifted, the log has b and no a.
   w->zefDoZombieReactors(true);
   EXPECT_FALSE(w->hasNotificationActive());
   EXPECT_EQ(dir->reactorCount(), 0u);
   dir->subdirIs(Zef::Name("a"));
   w->zefDoZombieReactors(false);
   EXPECT_TRUE(w->hasNotificationActive());
   EXPECT_EQ(dir->reactorCount(), 1u);
   dir->subdirIs(Zef::Name("b"));
   EXPECT_EQ(log->heard, (std::vector<std::string>{"259:'b'"}));

   w->hasNotificationActiveIs(false);
   EXPECT_EQ(dir->reactorCount(), 0u);
   w->hasNotificationActiveIs(true);
   EXPECT_EQ(dir->reactorCount(), 1u);
   auto clone = w->clone();
   // A clone registers a reactor of its own with the same directory, and dropping the clone
   // removes that one and leaves the original's.
   EXPECT_EQ(dir->reactorCount(), 2u);
   clone = nullptr;
   EXPECT_EQ(dir->reactorCount(), 1u);
}

TEST(GenericWrapper, OverNoEntityRaisesTheTypeErrorAfterTheConstTest) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   auto notADir = Zef::create<Zef::Dir>(Zef::Name("x"));
   auto w = Zef::Dir::_fwkType()->genericIf_(nullptr, true);
   // This call is wrong twice, being a write through a read-only wrapper and having no entity, and
   // the const error wins. The reads below get past that test and meet the type error.
   EXPECT_THROW(w->attributeOp({subdir, Op::opSet}, nullptr, nullptr), Zef::GenericIfConstException);
   EXPECT_THROW(w->attributeOp({subdir, Op::opGet}, name("a"), nullptr), Zef::GenericIfTypeException);
   EXPECT_THROW(w->attributeOp({130, Op::opGet}, nullptr, nullptr), Zef::GenericIfTypeException);
   EXPECT_THROW(w->attributeIteratorConst(subdir), Zef::GenericIfTypeException);
   EXPECT_THROW(w->voidPtrIs(Zef::Dir::_fwkType()), Zef::GenericIfTypeException);
   // A wrapper moved to an object of another class holds none.
   auto moved = Zef::GenericIfEntity::wrap(Zef::dirGenericType, dir.ptr(), false);
   // From here on this local hides the helper function of the same name, so calls to the helper
   // have to stay above this line.
   auto name = Zef::valueOf(Zef::Name("n"), false);
   // A value wrapper is no directory, so the call does not raise but leaves the wrapper without an
   // entity, and the reactor on the old directory is removed as well.
   moved->notifierIs(name.ptr());
   EXPECT_EQ(moved->obj(), nullptr);
   EXPECT_EQ(dir->reactorCount(), 0u);
   // Despite its name this is a plain directory, so it is accepted, and a wrapper that had lost
   // its entity works again.
   moved->notifierIs(notADir.ptr());
   EXPECT_EQ(notADir->reactorCount(), 1u);
}

TEST(GenericIterator, HoldsItsEntityAndStaysExhausted) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
   for (char const* n : {"a", "b", "c"}) dir->subdirIs(Zef::Name(n));
   auto w = Zef::GenericIfEntity::wrap(Zef::dirGenericType, dir.ptr(), false);
   auto it = w->attributeIteratorConst(subdir);
   // A pointer without a hold, used once dir and the wrapper have let go. It stays valid through
   // the iterator and its copy, which live to the end of the test.
   Zef::Dir* raw = dir.ptr();
   dir = nullptr;
   w->notifierIs(nullptr);  // the iterator alone keeps the directory now
   std::vector<std::string> seen;
   // Copied before the loop, so it still stands on the first member once the loop has exhausted
   // the original.
   auto copy = it;
   for (; it.nonNull(); it.inc()) seen.push_back(it.key()->strRep().stdString());
   // The number of members is checked but not their order.
   EXPECT_EQ(seen.size(), 3u);
   it.inc();  // stepping past the end does nothing
   EXPECT_FALSE(it.nonNull());
   EXPECT_EQ(it.obj(), nullptr);
   EXPECT_EQ(it.key(), nullptr);
   EXPECT_TRUE(copy.nonNull());  // copies step independently
   EXPECT_EQ(raw->subdirs(), 3u);

   auto keyed = Zef::GenericIfEntity::wrap(Zef::dirGenericType, raw, false);
   // A key that is not there gives an iterator already at its end, not one placed at a
   // neighbouring key. A null key, by contrast, is a type error.
   EXPECT_FALSE(keyed->attributeIteratorKeyConst(subdir, name("zz")).nonNull());
   auto at = keyed->attributeIteratorKeyConst(subdir, name("b"));
   ASSERT_TRUE(at.nonNull());
   EXPECT_EQ(at.key()->strRep(), "'b'");
   EXPECT_THROW(keyed->attributeIteratorKeyConst(subdir, nullptr), Zef::GenericIfTypeException);
   // Attribute 130 is a single value with no members to step through, and asking for an iterator
   // over it yields an exhausted one and no exception.
   EXPECT_FALSE(keyed->attributeIteratorConst(130).nonNull());
}

// Takes hold of its directory once, from inside an announcement: the
// zero-reference hook, or the removal of a subdirectory that the directory's
// destructor announces. It keeps either a counted pointer or the directory's
// generic wrapper, and through the wrapper an iterator and a listener.
struct Keeper : Zef::Dir::Notifiee {
   enum class When { hook, destructor };
   Keeper(When w, bool byWrapper) : when(w), byWrapper(byWrapper) {}
   void keep() {
      if (done) return;
      // Set before any hold is taken. Dropping that hold later runs the zero-reference hook again,
      // and without this mark the keeper would take a new hold each time and the directory would
      // never go. It also limits the destructor case to the first of its two removals.
      done = true;
      if (!byWrapper) {
         kept = notifier();
         return;
      }
      wrapper = wrap(notifier());
      wrapper->listenerIs(log);
      members = wrapper->attributeIteratorConst(subdir);
      // Stored as text at once, because in the destructor case the wrapper can no longer answer
      // after the directory is gone.
      subdirsThen = str(wrapper->attributeOp({subdir, Op::opMemberCount}, nullptr, nullptr));
   }
   void onZeroReferences() override {
      if (when == When::hook) keep();
   }
   void onSubdir(Zef::Name) override {
      if (when == When::destructor) keep();
   }
   When when;
   bool byWrapper;
   bool done = false;
   Zef::Ptr<Zef::Dir> kept;
   Zef::Ptr<GenericIf> wrapper;
   GenericIf::AttributeIteratorConst members;
   Zef::Ptr<Log> log = Zef::create<Log>();
   std::string subdirsThen;
};

// A hold taken in the zero-reference hook keeps the directory until it goes.
// A wrapper made while the destructor runs serves until the directory is
// destroyed and then reads as over no entity; dropping it, or the iterator it
// gave, touches nothing of the directory.
TEST(GenericWrapper, MadeForAGoingDirectoryKeepsItFromTheHookAndOutlivesItsDestructor) {
   using When = Keeper::When;
   struct Case {
      When when;
      bool byWrapper;
   } const cases[] = {{When::hook, false}, {When::hook, true}, {When::destructor, true}};
   for (Case const& c : cases) {
      SCOPED_TRACE(std::string(c.when == When::hook ? "hook" : "destructor") +
                   (c.byWrapper ? " wrapper" : " ptr"));
      auto k = Zef::create<Keeper>(c.when, c.byWrapper);
      {
         auto dir = Zef::create<Zef::Dir>(Zef::Name("root"));
         dir->subdirIs(Zef::Name("a"));
         dir->subdirIs(Zef::Name("b"));
         // Registered after both subdirectories were added, because onSubdir also hears additions.
         // Earlier registration would make the destructor case take its hold while the directory
         // is still in ordinary use.
         k->isRegisteredNotifieeIs(true);
         k->notifierIs(dir);
         // Makes the keeper's own link uncounted. Otherwise the keeper would hold the directory,
         // and leaving this block would bring neither the hook nor the destructor.
         k->isWeakReferenceIs(true);
      }
      ASSERT_TRUE(k->done);
      if (c.when == When::hook) {
         ASSERT_NE(k->zefNotifier(), nullptr);  // kept alive, whole
         if (c.byWrapper) {
            EXPECT_EQ(k->subdirsThen, "2");
            EXPECT_TRUE(k->members.nonNull());
         } else {
            EXPECT_EQ(k->kept->subdirs(), 2u);
         }
         // The iterator, the counted pointer and the wrapper can each hold the directory, so all
         // three have to be cleared before the check that it is gone.
         k->members = {};
         k->kept = nullptr;
         k->wrapper = nullptr;
         EXPECT_EQ(k->zefNotifier(), nullptr);  // gone with the hold
         continue;
      }
      EXPECT_EQ(k->zefNotifier(), nullptr);
      // Removals are announced after they take effect: of the two subdirectories, one was already
      // out when the count was read.
      EXPECT_EQ(k->subdirsThen, "1");       // read while the destructor ran
      EXPECT_EQ(k->log->heard.size(), 1u);  // and heard the other subdirectory go
      EXPECT_EQ(str(k->wrapper), "None");
      EXPECT_THROW(k->wrapper->attributeOp({subdir, Op::opMemberCount}, nullptr, nullptr),
                   Zef::GenericIfTypeException);
      EXPECT_THROW(k->wrapper->clone()->voidPtrIs(Zef::Dir::_fwkType()), Zef::GenericIfTypeException);
      // The iterator was taken while a member was still there, yet it now reads as exhausted and
      // does not point into the destroyed directory.
      EXPECT_FALSE(k->members.nonNull());
      k->members = {};
      k->wrapper = nullptr;
   }
}

}  // namespace
