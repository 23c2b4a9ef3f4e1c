// The rules of docs/protocol.md that a peer's author relies on: an attribute
// frame is checked whole before any of its messages is applied, values keep
// to their stated bounds, ids that name nothing are skipped, and what the
// greeting's bytes mean.

#include "Populated.h"

#include <Zef/attrlog/Wire.h>

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

constexpr Zef::AttributeId generationIdMarker = ModularSystem::Attr::generationIdMarker.id;

// One message: the attribute id and what `value` writes.
std::vector<char> message(Zef::AttributeId id, std::function<void(log::Writer&)> const& value) {
   std::vector<char> bytes;
   log::Writer w(bytes);
   w.i32(id);
   if (value) value(w);
   return bytes;
}

// An attribute frame of `entity` holding `body` after the entity id, as is.
std::vector<char> rawAttributeFrame(log::EntityId entity, std::function<void(log::Writer&)> const& body) {
   return frame(log::Kind::attribute, [&](log::Writer& w) {
      w.u64(entity);
      body(w);
   });
}

// Writes a message with its length.
void withLength(log::Writer& w, std::vector<char> const& m) {
   w.u32(static_cast<std::uint32_t>(m.size()));
   w.bytes(m.data(), m.size());
}

// A frame whose layout is broken changes nothing, not even the messages in it
// that are whole: every length is checked against the frame first.
TEST(FrameRules, AnAttributeFrameWithABrokenLayoutAppliesNoneOfItsMessages) {
   struct Case {
      char const* name;
      std::function<void(log::Writer&)> after;  // what follows a whole message that sets the marker
      char const* error;
   };
   std::vector<char> const marker = message(generationIdMarker, [](log::Writer& w) { w.u32(99); });
   std::vector<Case> const cases = {
       {"a second message longer than the frame",
        [&](log::Writer& w) { w.u32(100), w.i32(generationIdMarker), w.u32(5); }, "message ends early"},
       {"two stray bytes after the last message", [](log::Writer& w) { w.u8(0), w.u8(0); },
        "message ends early"},
       {"a message of no bytes", [](log::Writer& w) { w.u32(0); }, "message ends early"},
       {"a message shorter than its attribute id", [](log::Writer& w) { w.u32(2), w.u8(1), w.u8(6); },
        "message ends early"},
   };
   for (Case const& c : cases) {
      Pair p(modularSystemFactory(Zef::Name("sys")), Access::readWrite);
      p.sync();
      std::size_t const changes = p.root->changeCount();
      std::vector<char> const bytes = rawAttributeFrame(p.owner.entityId(*p.root), [&](log::Writer& w) {
         withLength(w, marker);
         c.after(w);
      });
      EXPECT_THROW(p.owner.received(bytes.data(), bytes.size()), log::ProtocolException) << c.name;
      EXPECT_EQ(p.owner.error(), c.error) << c.name;
      EXPECT_EQ(p.root->generationIdMarker().value(), 0u) << c.name;
      EXPECT_EQ(p.root->changeCount(), changes) << c.name;
   }
   // A frame with no message at all breaks the layout too, whatever entity it names.
   for (bool const known : {true, false}) {
      Pair p(modularSystemFactory(Zef::Name("sys")), Access::readWrite);
      p.sync();
      std::vector<char> const bytes =
          rawAttributeFrame(known ? p.owner.entityId(*p.root) : 4001, [](log::Writer&) {});
      EXPECT_THROW(p.owner.received(bytes.data(), bytes.size()), log::ProtocolException);
      EXPECT_EQ(p.owner.error(), "an attribute frame without a message");
   }
}

// Messages that name nothing the entity streams are skipped by their length,
// and the messages around them are applied: an attribute id the entity does
// not stream, and a removal of an attribute that has none (a directory's
// mountImmediate, -260, even with a value after it).
TEST(FrameRules, MessagesThatNameNothingAreSkippedByTheirLength) {
   Pair p(modularSystemFactory(Zef::Name("sys")), Access::readWrite);
   p.root->chassisIs(Zef::Name("c"))->componentIs(Zef::Name("component"), nullptr);
   p.sync();
   Zef::Ptr<Zef::Dir> const dir = p.root->chassis()->component();
   std::vector<char> const bytes = rawAttributeFrame(p.owner.entityId(*dir), [](log::Writer& w) {
      withLength(w, message(-Zef::Dir::Attr::mountImmediate.id, [](log::Writer& v) { v.boolean(true); }));
      // Bytes after a value, within its message, are skipped too.
      withLength(w, message(Zef::Dir::Attr::entry.id,
                            [](log::Writer& v) { v.text("after"), v.text("applied"), v.u8(1), v.u8(2); }));
      withLength(w, message(4000, [](log::Writer& v) { v.u64(1); }));
      withLength(w, message(-Zef::Dir::Attr::mountImmediate.id, nullptr));
   });
   p.owner.received(bytes.data(), bytes.size());
   EXPECT_FALSE(p.owner.closed()) << p.owner.error();
   EXPECT_FALSE(dir->mountImmediate());
   EXPECT_EQ(dir->entry(Zef::Name("after")), "applied");
}

// A value that breaks a rule of its own ends the session at its message: the
// messages before it in the frame stay applied, as earlier frames do, and
// nothing after it is.
TEST(FrameRules, ABadValueEndsTheSessionAtItsMessage) {
   struct Case {
      char const* name;
      std::vector<char> bad;
      char const* error;
   };
   std::vector<Case> const cases = {
       {"a bool of 2", message(Zef::Dir::Attr::mountImmediate.id, [](log::Writer& v) { v.u8(2); }),
        "malformed bool"},
       {"a value longer than its message",
        message(Zef::Dir::Attr::entry.id, [](log::Writer& v) { v.u32(9); }), "message ends early"},
   };
   for (Case const& c : cases) {
      Pair p(modularSystemFactory(Zef::Name("sys")), Access::readWrite);
      p.root->chassisIs(Zef::Name("c"))->componentIs(Zef::Name("component"), nullptr);
      p.sync();
      Zef::Ptr<Zef::Dir> const dir = p.root->chassis()->component();
      std::vector<char> const bytes = rawAttributeFrame(p.owner.entityId(*dir), [&](log::Writer& w) {
         withLength(w,
                    message(Zef::Dir::Attr::entry.id, [](log::Writer& v) { v.text("before"), v.text("b"); }));
         withLength(w, c.bad);
         withLength(w,
                    message(Zef::Dir::Attr::entry.id, [](log::Writer& v) { v.text("after"), v.text("a"); }));
      });
      EXPECT_THROW(p.owner.received(bytes.data(), bytes.size()), log::ProtocolException) << c.name;
      EXPECT_EQ(p.owner.error(), c.error) << c.name;
      EXPECT_EQ(dir->entry(Zef::Name("before")), "b") << c.name;
      EXPECT_EQ(dir->entry(Zef::Name("after")), "") << c.name;
   }
}

// A value map's text sent whole is at most what one piece with its key
// carries; a longer one must travel in pieces.
TEST(FrameRules, AWholeValueMapTextIsBoundedByThePieceOfItsKey) {
   std::string const key = "Ethernet1";
   std::size_t const keyBytes = 4 + key.size();
   std::size_t const most = log::pieceFor(keyBytes);
   for (std::size_t const length : {most, most + 1, std::size_t{40000}}) {
      Pair p(modularSystemFactory(Zef::Name("sys")), Access::readWrite);
      p.sync();
      std::vector<char> const bytes = attributeFrame(p.owner.entityId(*p.root), [&](log::Writer& w) {
         w.i32(ModularSystem::Attr::portRole.id), w.text(key), w.text(longText(length));
      });
      if (length <= most) {
         p.owner.received(bytes.data(), bytes.size());
         EXPECT_EQ(p.root->portRole(text(key)).length(), length);
      } else {
         EXPECT_THROW(p.owner.received(bytes.data(), bytes.size()), log::ProtocolException) << length;
         EXPECT_EQ(p.owner.error(), "text longer than the protocol allows");
         EXPECT_FALSE(p.root->portRoleIter());
      }
   }
}

// A greeting as a peer writes it; `name`, when given, follows the flags.
std::vector<char> greeting(log::Access access, std::uint8_t flags, bool owner,
                           std::optional<std::string> const& name, bool trailing = false) {
   return frame(log::Kind::greeting, [&](log::Writer& w) {
      w.u32(log::magic), w.u16(log::protocolVersion), w.u8(owner ? 0 : 1);
      w.u8(static_cast<std::uint8_t>(access)), w.u8(flags);
      if (name) w.text(*name);
      if (trailing) w.u8(7), w.u8(7);
   });
}

// The greeting's name is kept whole, up to the longest key, and bytes after it
// are ignored; a name that holds a NUL byte is refused as the greeting arrives. The access a copy's greeting
// carries and the flags of an owner's mean nothing to the other end.
TEST(FrameRules, TheGreetingNameIsKeptWholeAndTheBytesThatMeanNothingAreIgnored) {
   using namespace std::string_literals;
   struct Case {
      char const* name;
      std::optional<std::string> peerName;
      char const* error;      // null: greeted
      bool trailing = false;  // two bytes follow the name
   };
   std::vector<Case> const cases = {
       {"no name", std::nullopt, nullptr},
       {"a name", "console 7"s, nullptr},
       {"a name and bytes after it", "console 8"s, nullptr, true},
       {"the longest name", std::string(log::maxKey, 'n'), nullptr},
       {"a name too long", std::string(log::maxKey + 1, 'n'), "text longer than the protocol allows"},
       {"a name holding a NUL", "ab\0cd"s, "a peer name holding a NUL byte"},
   };
   for (Case const& c : cases) {
      Session owner(Session::Side::owner);
      owner.publish(modularSystemFactory(Zef::Name("sys")), Access::readOnly);
      // A copy that claims read-only access in its greeting: the owner's own access decides.
      std::vector<char> const bytes =
          greeting(Access::readOnly, log::greetingFreshCopy, false, c.peerName, c.trailing);
      if (!c.error) {
         owner.received(bytes.data(), bytes.size());
         EXPECT_FALSE(owner.closed()) << c.name << ": " << owner.error();
         // The refusal of a write names the peer as its greeting did.
         std::vector<char> const write = attributeFrame(
             owner.entityId(*owner.root()), [](log::Writer& w) { w.i32(generationIdMarker), w.u32(1); });
         EXPECT_THROW(owner.received(write.data(), write.size()), log::ProtocolException);
         EXPECT_EQ(owner.error(),
                   "write-update from readonly proxy: sys peerName: " + c.peerName.value_or(""))
             << c.name;
      } else {
         EXPECT_THROW(owner.received(bytes.data(), bytes.size()), log::ProtocolException) << c.name;
         EXPECT_EQ(owner.error(), c.error) << c.name;
      }
   }
   // A writable owner lets the copy write whatever access the copy's greeting claims.
   auto root = modularSystemFactory(Zef::Name("sys"));
   std::vector<char> const claim = greeting(Access::readOnly, 0xff, false, std::nullopt);
   Session owner(Session::Side::owner);
   owner.publish(root, Access::readWrite);
   owner.received(claim.data(), claim.size());
   std::vector<char> const write =
       attributeFrame(owner.entityId(*root), [](log::Writer& w) { w.i32(generationIdMarker), w.u32(5); });
   owner.received(write.data(), write.size());
   EXPECT_EQ(root->generationIdMarker().value(), 5u);
   // A copy takes no meaning from the owner's flags.
   Session copy(Session::Side::copy);
   copy.mount();
   std::vector<char> const flagged = greeting(Access::readWrite, 0xff, true, "owner"s);
   copy.received(flagged.data(), flagged.size());
   EXPECT_FALSE(copy.closed()) << copy.error();
   EXPECT_EQ(copy.access(), Access::readWrite);
}

}  // namespace
