// A peer's frames that break the rules end the session with a clear message
// and change nothing in the tree.

#include "Populated.h"

#include <Zef/attrlog/Wire.h>

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

// The ids the owner gave the entities the bad frames name.
struct Ids {
   log::EntityId system, card, cardplane, cardSlot, paired;
};

// The bytes come from a function because the entity ids are known only once a session has run. The
// message is searched for inside the error, so it need not be the whole text.
struct Case {
   char const* name;
   std::function<std::vector<char>(Ids const&)> bytes;
   char const* message;  // part of the error
};

std::vector<Case> badFrames() {
   using A = Card::Attr;
   return {
       {"a card slot of 0",
        [](Ids const& id) {
           // A new collection member is written as the attribute id, the key and the id of the new
           // entity. The id 7 is odd and not below 3, so it does not break the id rule tested
           // further down; the key 0 is what must be refused.
           return attributeFrame(
               id.system, [&](log::Writer& w) { w.i32(ModularSystem::Attr::card.id), w.u32(0), w.u64(7); });
        },
        "SlotId::value < SlotId::min or > SlotId::max not allowed"},
       {"a card slot of 1025 in a removal",
        [](Ids const& id) {
           // A negative attribute id marks a removal, which carries the key but no entity id. The
           // key's range is checked here too, so an impossible key is an error and not a removal
           // that finds nothing.
           return attributeFrame(id.system,
                                 [&](log::Writer& w) { w.i32(-ModularSystem::Attr::card.id), w.u32(1025); });
        },
        "SlotId::value < SlotId::min or > SlotId::max not allowed"},
       {"a connector number of 101",
        [](Ids const& id) {
           return attributeFrame(id.card,
                                 [&](log::Writer& w) { w.i32(A::connector.id), w.u32(101), w.u64(7); });
        },
        "CardConnectorNum::value < CardConnectorNum::min or > CardConnectorNum::max not allowed"},
       {"a plane connector id of slot 2000",
        [](Ids const& id) {
           // This key takes two numbers, the slot and then the connector. The slot half is out of
           // range, so the error names SlotId.
           return attributeFrame(id.cardplane, [&](log::Writer& w) {
              w.i32(Cardplane::Attr::pairedConnector.id), w.u32(2000), w.u32(1), w.u64(7);
           });
        },
        "SlotId::value < SlotId::min or > SlotId::max not allowed"},
       {"a logical slot id of 0",
        [](Ids const& id) {
           // Here the value itself is a slot id, with no key before it, so the range rule holds
           // for plain attributes as well as for keys.
           return attributeFrame(
               id.cardSlot, [&](log::Writer& w) { w.i32(CardSlotDesc::Attr::logicalSlotId.id), w.u32(0); });
        },
        "SlotId::value < SlotId::min or > SlotId::max not allowed"},
       {"a slot description that is a cardplane",
        [](Ids const& id) {
           // The cardplane's id is a real one the owner gave, so the lookup succeeds and the
           // refusal has to come from comparing types.
           return attributeFrame(id.card,
                                 [&](log::Writer& w) { w.i32(A::slotDesc.id), w.u64(id.cardplane); });
        },
        "Entity is the wrong type"},
       {"a peer that is a card",
        [](Ids const& id) {
           return attributeFrame(id.paired, [&](log::Writer& w) {
              w.i32(PairedPlaneConnector::Attr::peer.id), w.u64(id.card);
           });
        },
        "Entity is the wrong type"},
       {"a fan tray that is a card",
        [](Ids const& id) {
           return attributeFrame(id.cardSlot, [&](log::Writer& w) {
              w.i32(CardSlotDesc::Attr::fanTraySlot.id), w.u8(0), w.u64(id.card);
           });
        },
        "Entity is the wrong type"},
       {"a reference to an id that names nothing",
        [](Ids const& id) {
           // As a reference, 4001 must already name an entity. Further down the same number
           // announces a new card and is refused for a different reason.
           return attributeFrame(id.card, [&](log::Writer& w) { w.i32(A::slotDesc.id), w.u64(4001); });
        },
        "reference to an entity id that names nothing"},
       {"a card announced under an even id",
        [](Ids const& id) {
           return attributeFrame(
               id.system, [&](log::Writer& w) { w.i32(ModularSystem::Attr::card.id), w.u32(9), w.u64(8); });
        },
        "an entity id that is even or below 3"},
       {"a card announced under an id of the owner's",
        [](Ids const& id) {
           // 4001 is odd and above 3, so it passes the rule that stops 8 in the case before. It is
           // refused because of which end may hand it out.
           return attributeFrame(id.system, [&](log::Writer& w) {
              w.i32(ModularSystem::Attr::card.id), w.u32(9), w.u64(4001);
           });
        },
        "a new entity id from the wrong end"},
       {"a text longer than the protocol allows",
        [](Ids const& id) {
           // After the key, a piece gives the length of the whole text, the offset of this part
           // and the part itself. The length claimed is 64 * 1048576 + 1 = 67108865 with one
           // character present, so the claim alone must be refused.
           return frame(log::Kind::piece, [&](log::Writer& w) {
              w.u64(id.card), w.i32(A::cardType.id), w.text(""), w.u32((64u << 20) + 1), w.u32(0),
                  w.text("x");
           });
        },
        "a text longer than the protocol allows"},
       {"a piece out of order",
        [](Ids const& id) {
           // The text is announced as 10 long and this part starts at 5, but no part from 0 to 5
           // came before it.
           return frame(log::Kind::piece, [&](log::Writer& w) {
              w.u64(id.card), w.i32(A::cardType.id), w.text(""), w.u32(10), w.u32(5), w.text("x");
           });
        },
        "a piece of text out of order"},
       {"a length past the frame",
        [](Ids const& id) {
           // The length and the bytes are written separately so that they can disagree: 1000 are
           // promised and 3 follow. Writing the value with text() would keep the two in step.
           return attributeFrame(
               id.card, [&](log::Writer& w) { w.i32(A::cardType.id), w.u32(1000), w.bytes("abc", 3); });
        },
        "message ends early"},
       {"a frame larger than the protocol allows",
        [](Ids const&) {
           // These four bytes are written by hand and no body follows. The owner must refuse on
           // the size alone, since waiting for the rest of the frame would raise no error.
           return std::vector<char>{0, 1, 0, 1};
        },
        "a frame size out of bounds"},
       {"a death notice for an id the owner gave",
        [](Ids const& id) { return frame(log::Kind::death, [&](log::Writer& w) { w.u64(id.card); }); },
        "a death notice for an id this end gave"},
       {"a second greeting",
        [](Ids const&) {
           return frame(log::Kind::greeting, [&](log::Writer& w) {
              w.u32(log::magic), w.u16(log::protocolVersion), w.u8(1), w.u8(1), w.u8(log::greetingFreshCopy);
           });
        },
        "a second greeting"},
   };
}

// Everything a peer can send that writes, each a frame that would change the tree.
std::vector<Case> writes() {
   // Only the start of the message is compared, because what follows it names the entity written
   // to, and that differs between frames.
   char const* const refused = "write-update from readonly proxy: ";
   return {
       {"an attribute",
        [](Ids const& id) {
           return attributeFrame(id.card,
                                 [&](log::Writer& w) { w.i32(Card::Attr::cardType.id), w.text("written"); });
        },
        refused},
       {"a removal",
        [](Ids const& id) {
           return attributeFrame(id.system,
                                 [&](log::Writer& w) { w.i32(-ModularSystem::Attr::card.id), w.u32(2); });
        },
        refused},
       {"a piece",
        [](Ids const& id) {
           // Length 1, offset 0 and one character make a complete text in a single piece, so
           // nothing more would be needed for it to take effect.
           return frame(log::Kind::piece, [&](log::Writer& w) {
              w.u64(id.card), w.i32(Card::Attr::cardType.id), w.text(""), w.u32(1), w.u32(0), w.text("w");
           });
        },
        refused},
       {"an abort",
        [](Ids const& id) {
           return frame(log::Kind::abortText,
                        [&](log::Writer& w) { w.u64(id.card), w.i32(Card::Attr::cardType.id); });
        },
        refused},
       {"a collection begin",
        [](Ids const& id) {
           return frame(log::Kind::begin,
                        [&](log::Writer& w) { w.u64(id.system), w.i32(ModularSystem::Attr::card.id); });
        },
        refused},
       {"a collection end, which would delete every card",
        [](Ids const& id) {
           // No begin and no members precede this end, so taken at its word the collection would
           // be empty.
           return frame(log::Kind::end,
                        [&](log::Writer& w) { w.u64(id.system), w.i32(ModularSystem::Attr::card.id); });
        },
        refused},
       {"an orphan",
        [](Ids const&) {
           return frame(log::Kind::orphan,
                        [&](log::Writer& w) { w.u64(7), w.text("Inventory::Card"), w.u32(3); });
        },
        refused},
       {"a death notice",
        [](Ids const&) { return frame(log::Kind::death, [&](log::Writer& w) { w.u64(7); }); }, refused},
   };
}

void expectRefused(Case const& c, Access access) {
   // Each frame gets a new pair, because a refusal ends the session and a second frame could then
   // fail for that reason alone.
   Pair p(populatedSystem(), access);
   p.sync();
   ASSERT_TRUE(p.copy.synced());
   auto& s = *p.root;
   // The values follow the order of the fields in Ids. They are asked of the owner because it is
   // the owner that will look them up.
   Ids const ids{p.owner.entityId(s), p.owner.entityId(*s.card(1)),
                 p.owner.entityId(*s.chassis()->cardplane()), p.owner.entityId(*s.chassis()->cardSlot(1)),
                 p.owner.entityId(*s.chassis()->cardplane()->pairedConnector(PlaneConnectorId(1, 1)))};
   ASSERT_TRUE(ids.system && ids.card && ids.cardplane && ids.cardSlot && ids.paired);
   std::string const before = describe(s);
   // The change counts catch what the description cannot: a write that was applied and then
   // undone, or one that stored an equal value.
   std::size_t const changes = s.card(1)->changeCount() + s.changeCount();
   std::vector<char> const bytes = c.bytes(ids);
   try {
      // The bytes go straight to the owner, past the copy's session, so they arrive exactly as
      // built. received() must throw; returning normally is the failure.
      p.owner.received(bytes.data(), bytes.size());
      ADD_FAILURE() << c.name << ": accepted";
   } catch (std::exception const& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
   }
   EXPECT_EQ(describe(s), before) << c.name;
   EXPECT_EQ(s.card(1)->changeCount() + s.changeCount(), changes) << c.name;
}

TEST(Refusal, BadFramesEndTheSessionAndChangeNothing) {
   // The peer has write access here, so these frames cannot be stopped by the read-only rule and
   // each must fail on its own fault.
   for (Case const& c : badFrames()) expectRefused(c, Access::readWrite);
}

TEST(Refusal, AReadOnlyPeerCanWriteNothingByAnyMessage) {
   for (Case const& c : writes()) expectRefused(c, Access::readOnly);
}

// The same frames from a peer that may write do change the tree: the refusal
// above is the read-only rule, not a malformed frame.
TEST(Refusal, AWritablePeerMayWriteWithTheSameFrames) {
   Pair p(populatedSystem(), Access::readWrite);
   p.sync();
   // The two frames sent below use only the system and card ids, so the rest can stay 0. Sending
   // other cases here would need real ids for whatever they name.
   Ids const ids{p.owner.entityId(*p.root), p.owner.entityId(*p.root->card(1)), 0, 0, 0};
   for (Case const& c : writes()) {
      // Cases are picked by the start of their names in writes(). If one is renamed there, it is
      // silently skipped here and the matching check at the end fails.
      if (std::string_view(c.name).starts_with("an attribute") ||
          std::string_view(c.name).starts_with("a removal")) {
         std::vector<char> const bytes = c.bytes(ids);
         p.owner.received(bytes.data(), bytes.size());
      }
   }
   EXPECT_EQ(p.root->card(1)->cardType(), "written");
   // Both frames went through one session, so this also shows that it was still accepting input
   // after the first write.
   EXPECT_FALSE(p.root->card(2));
}

}  // namespace

namespace {

// The refusal names the entity written to, by the key of each member on its
// way down (the name of a single child), and the peer, which gave no name:
// refusals about two members of one collection differ.
TEST(Refusal, NamesTheEntityByEachMembersKeyAndThePeer) {
   using Pick = std::function<Zef::Entity*(ModularSystem&)>;
   // This local type hides the Case used by the tests above. It pairs an entity, picked from the
   // owner's tree, with the path expected after the root's name.
   struct Case {
      Pick entity;
      std::string path;
   } const cases[] = {
       {[](ModularSystem& s) { return s.chassis().ptr(); }, "/chassis[chassis]"},
       {[](ModularSystem& s) { return s.card(3).ptr(); }, "/card[3]"},
       {[](ModularSystem& s) { return s.card(4).ptr(); }, "/card[4]"},
       {[](ModularSystem& s) { return s.card(3)->connector(2).ptr(); }, "/card[3]/connector[2]"},
       {[](ModularSystem& s) { return s.card(4)->daughterCard(Zef::Name("phy"))->component().ptr(); },
        "/card[4]/daughterCard[phy]/component[component]"},
   };
   for (Case const& c : cases) {
      Pair p(populatedSystem(), Access::readOnly);
      p.sync();
      // The same attribute id is used for each entity, although some of them are not cards. The
      // expected error is still the read-only one, so access must be judged before the attribute
      // is looked at.
      std::vector<char> const bytes =
          attributeFrame(p.owner.entityId(*c.entity(*p.root)),
                         [&](log::Writer& w) { w.i32(Card::Attr::cardType.id), w.text("written"); });
      try {
         p.owner.received(bytes.data(), bytes.size());
         ADD_FAILURE() << c.path << " accepted";
      } catch (std::exception const& e) {
         // The whole message is compared, not a part of it. The root appears by its name, each
         // step below it as the member and its key, and nothing follows "peerName: " because the
         // peer gave no name.
         EXPECT_EQ(std::string(e.what()), "write-update from readonly proxy: " +
                                              std::string(p.root->name().view()) + c.path + " peerName: ");
      }
   }
}

}  // namespace
