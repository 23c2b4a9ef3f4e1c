// Every directory attribute of a power domain set, changed and removed, as a
// copy sees it through the bytes of a session: while the copy keeps up, while
// it reads nothing for a while, and from a writable copy back to the owner.

#include <Zef/attrlog/Protocol.h>
#include <Zef/attrlog/Wire.h>

#include "Populated.h"

namespace {

using namespace MirrorTest;

// Sets, changes and removes every streamed directory attribute, and changes
// the three that stay with their directory.
void changeDirectory(Zef::Dir& d) {
   auto rails = d.subdir(Zef::Name("rails"));
   d.mountImmediateIs(false);
   d.entryStateIs(Zef::Name("power"), text("off"));
   d.entryStateDel(Zef::Name("long state"));
   d.entryStateIs(Zef::Name("late state"), text(longText(70000, 't')));
   d.compatibilityEntryStateIs(Zef::Name("legacy"), text("v3"), text("v2"));
   d.compatibilityEntryStateDel(Zef::Name("empty"));
   d.compatibilityEntryStateIs(Zef::Name("added"), text("x"), text(longText(300, 'c')));
   d.entityRefIs(Zef::Name("rails ref"), Zef::EntityRef(rails, false, false));  // the flags alone
   d.entityRefIs(Zef::Name("deferred"), Zef::EntityRef(d.subdirIs(Zef::Name("late")), true, true));
   d.entityRefDel(Zef::Name("nothing"));
   // A target in no tree is announced on its own first.
   d.entityRefIs(Zef::Name("outside"),
                 Zef::EntityRef(Zef::create<Zef::Dir>(Zef::Name("loose")), false, true));
   rails->subdirDel(Zef::Name("deeper"));
   d.compatibilityEntryIs(Zef::Name("kept"), text("changed"), text("again"));
   d.mountFlagsIs(0x2a);
   d.globalDirIs(Zef::create<Zef::Dir>(Zef::Name("other global")));
}

// What the copy of a directory must never have: the attributes that do not travel.
void expectUnstreamedLeftOut(Zef::Dir const& copy) {
   EXPECT_FALSE(copy.compatibilityEntryIter());
   EXPECT_EQ(copy.mountFlags(), 0u);
   EXPECT_EQ(copy.globalDir(), nullptr);
}

enum class Peer { keepsUp, stalls, writesBack };

template <class D>
void mirrorEveryDirectoryAttribute(char const* name, Peer peer) {
   SCOPED_TRACE(std::string(name) + (peer == Peer::keepsUp  ? " keeping up"
                                     : peer == Peer::stalls ? " stalled"
                                                            : " writing back"));
   Pair p(populatedDomain<D>(name), peer == Peer::writesBack ? Access::readWrite : Access::readOnly);
   p.sync();
   ASSERT_TRUE(p.copy.synced());
   auto copy = p.mirrored();
   ASSERT_TRUE(copy);
   EXPECT_EQ(describe(*p.root), describe(*copy));
   EXPECT_EQ(copy->entityRef(Zef::Name("rails ref")).entity().ptr(), copy->subdir(Zef::Name("rails")).ptr());
   expectUnstreamedLeftOut(*copy);

   if (peer == Peer::stalls) {
      p.owner.softLimitIs(Zef::NboAttrLog::bufferBlock);
      p.root->entryIs(Zef::Name("filler"), text(longText(400000, 'f')));
      changeDirectory(*p.root);
      changeDirectory(*p.root);  // changes behind a backlog coalesce
      for (int i = 0; i < 10; ++i) p.owner.flow();
      EXPECT_LE(p.owner.pendingSize(), Zef::NboAttrLog::bufferBlock);
      EXPECT_NE(describe(*p.root), describe(*copy));
   } else {
      changeDirectory(peer == Peer::writesBack ? static_cast<Zef::Dir&>(*copy) : *p.root);
   }
   p.sync();
   EXPECT_TRUE(p.copy.synced());
   EXPECT_EQ(describe(*p.root), describe(*copy));
   EXPECT_EQ(copy->entityRef(Zef::Name("deferred")).entity().ptr(), copy->subdir(Zef::Name("late")).ptr());
   if (peer == Peer::writesBack) {
      // The owner keeps its own values of those that stay.
      EXPECT_EQ(p.root->mountFlags(), 0x15u);
      EXPECT_EQ(p.root->compatibilityEntry(Zef::Name("kept")).first(), "here");
      EXPECT_EQ(p.root->globalDir()->name(), "global");
      EXPECT_EQ(p.root->entityRef(Zef::Name("outside")).entity()->name(), "loose");
   } else {
      expectUnstreamedLeftOut(*copy);
   }
}

TEST(DirAttributes, EveryDomainMirrorsEachDirectoryAttributeSetChangedAndRemoved) {
   for (Peer peer : {Peer::keepsUp, Peer::stalls, Peer::writesBack}) {
      mirrorEveryDirectoryAttribute<Inventory::StandbyDomain>("standby", peer);
      mirrorEveryDirectoryAttribute<Inventory::DaughterDomain>("daughter", peer);
      mirrorEveryDirectoryAttribute<Inventory::PreMainPowerDomain>("premain", peer);
      mirrorEveryDirectoryAttribute<Inventory::MainPowerDomain>("main", peer);
   }
}

TEST(DirAttributes, APlainDirectoryStreamsTheSameAttributes) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("plain"));
   dir->mountImmediateIs(true);
   dir->entryStateIs(Zef::Name("s"), text("v"));
   dir->compatibilityEntryStateIs(Zef::Name("c"), text("1"), text("2"));
   dir->entityRefIs(Zef::Name("r"), Zef::EntityRef(dir->subdirIs(Zef::Name("rails")), true, false));
   Pair p(dir);
   p.sync();
   ASSERT_TRUE(p.mirrored());
   EXPECT_EQ(describe(*dir), describe(*p.mirrored()));
   changeDirectory(*dir);
   p.sync();
   EXPECT_EQ(describe(*dir), describe(*p.mirrored()));
}

// An attribute message as the peer would frame it.
std::string frame(Zef::NboAttrLog::EntityId id, Zef::AttributeId attr, std::string const& payload) {
   using namespace Zef::NboAttrLog;
   std::vector<char> body;
   Writer w(body);
   w.u8(tokenOpen);
   w.u8(static_cast<std::uint8_t>(Kind::attribute));
   w.u64(id);
   w.u32(static_cast<std::uint32_t>(4 + payload.size()));
   w.i32(attr);
   w.bytes(payload.data(), payload.size());
   w.u8(tokenCommit);
   std::vector<char> out;
   Writer f(out);
   f.u32(static_cast<std::uint32_t>(body.size()));
   f.bytes(body.data(), body.size());
   return std::string(out.begin(), out.end());
}

// A message for an attribute that does not travel is skipped whole, by the
// length of its frame, whatever its bytes; the messages after it apply.
TEST(DirAttributes, MessagesOfAttributesThatStayAreSkippedByTheirLength) {
   Pair p(populatedDomain<Inventory::StandbyDomain>("standby"));
   p.sync();
   auto copy = p.mirrored();
   Zef::NboAttrLog::EntityId const id = p.copy.entityId(*copy);
   ASSERT_NE(id, 0u);
   std::string const description = describe(*copy);
   for (Zef::AttributeId attr : {279, -279, 275, 264, -264}) {
      for (std::string const& payload :
           {std::string(), std::string("\x00\x00\x00\x09 nine", 9), std::string(3000, '\xff')}) {
         std::string const bytes = frame(id, attr, payload);
         p.copy.received(bytes.data(), bytes.size());
      }
   }
   EXPECT_FALSE(p.copy.closed());
   EXPECT_EQ(describe(*copy), description);
   expectUnstreamedLeftOut(*copy);

   // Changing them sends nothing at all.
   p.root->globalDirIs(nullptr);
   p.root->mountFlagsIs(7);
   p.root->compatibilityEntryIs(Zef::Name("k"), text("a"), text("b"));
   p.owner.flow();
   EXPECT_EQ(p.owner.pendingSize(), 0u);
   p.root->entryStateIs(Zef::Name("power"), text("after"));
   p.sync();
   EXPECT_EQ(copy->entryState(Zef::Name("power")), "after");
}

// Two directories whose references name each other, cleared and removed at the
// owner while its output is full: the copies, whose originals died, hold
// nothing alive through their references and go.
TEST(DirAttributes, CopiesWhoseOriginalsDiedDropTheirReferences) {
   Pair p(Zef::create<Inventory::MainPowerDomain>(Zef::Name("main")));
   Zef::Ptr<Zef::Dir> x = p.root->subdirIs(Zef::Name("x"));
   Zef::Ptr<Zef::Dir> y = p.root->subdirIs(Zef::Name("y"));
   x->entityRefIs(Zef::Name("to y"), Zef::EntityRef(y, true, false));
   y->entityRefIs(Zef::Name("to x"), Zef::EntityRef(x, false, true));
   p.owner.softLimitIs(Zef::NboAttrLog::bufferBlock);
   p.sync();
   auto copy = p.mirrored();
   Watch copyX(copy->subdir(Zef::Name("x")).ptr());
   Watch copyY(copy->subdir(Zef::Name("y")).ptr());
   Zef::Entity const* const cx = std::as_const(*copy).subdir(Zef::Name("x")).ptr();
   Zef::Entity const* const cy = std::as_const(*copy).subdir(Zef::Name("y")).ptr();
   ASSERT_TRUE(copyX.is(cx));
   p.root->entryIs(Zef::Name("filler"), text(longText(200000)));  // fills the output
   p.owner.flow();
   x->entityRefDel(Zef::Name("to y"));
   y->entityRefDel(Zef::Name("to x"));
   x = y = nullptr;
   p.root->subdirDel(Zef::Name("x"));
   p.root->subdirDel(Zef::Name("y"));
   p.sync();
   EXPECT_EQ(describe(*p.root), describe(*copy));
   EXPECT_FALSE(copyX.is(cx)) << "the copy of a directory whose original died is still alive";
   EXPECT_FALSE(copyY.is(cy));
}

// A reference that is replaced, by a peer's message or locally, lives until
// its replacement has been announced, though the directory held it alone.
TEST(DirAttributes, AReplacedReferenceLivesUntilItsReplacementIsAnnounced) {
   auto dir = Zef::create<Zef::Dir>(Zef::Name("d"));
   auto first = Zef::create<Zef::Dir>(Zef::Name("first"));
   Zef::Entity const* const was = first.ptr();
   Watch watch(was);
   dir->entityRefIs(Zef::Name("r"), Zef::EntityRef(std::move(first), true, false));

   struct Heard : Zef::Dir::NotifieeConst {
      std::function<bool()> oldAlive;
      std::vector<bool> heard;
      void onEntityRef(Zef::Name) override { heard.push_back(oldAlive()); }
   };
   auto heard = Zef::create<Heard>();
   heard->oldAlive = [&] { return watch.is(was); };
   heard->isRegisteredNotifieeIs(true);
   heard->notifierIs(Zef::Ptr<Zef::PtrInterface const>(dir.ptr()));
   dir->entityRefIs(Zef::Name("r"), Zef::EntityRef(Zef::create<Zef::Dir>(Zef::Name("second")), false, true));
   EXPECT_EQ(heard->heard, std::vector<bool>{true});
   EXPECT_FALSE(watch.is(was));
   Zef::EntityRef const now = dir->entityRef(Zef::Name("r"));
   EXPECT_EQ(now.entity()->name(), "second");
   EXPECT_FALSE(now.sync());
   EXPECT_TRUE(now.defer());
   heard->notifierIs(nullptr);
}

}  // namespace
