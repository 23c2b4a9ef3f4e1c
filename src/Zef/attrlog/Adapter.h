#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <Zef/attrlog/Incoming.h>
#include <Zef/attrlog/Owed.h>
#include <Zef/attrlog/Table.h>
#include <Zef/core/Ptr.h>
#include <Zef/entity/Entity.h>

namespace Zef::NboAttrLog {

class Session;

// One entity on one session: its id, how it is held, what it owes the peer
// (Owed) and what it is receiving (Incoming). It is the entity's reactor and
// stands at the head of the entity's list, so it hears each change before any
// other reactor.
//
// The end that gave the id holds the entity weakly. The other end holds its
// copy too, from the moment nothing else does, until the peer's death notice
// or the end of the session: such copies are counted (Session::holdUnnamed).
class Adapter final : public Entity::NotifieeConst {
public:
   enum class Sent : std::uint8_t { sent, deferred, waiting };

   Adapter(Session& s, Entity& e, EntityId id, bool assignedHere, StreamTable const& table);
   ~Adapter() override;

   EntityId id() const noexcept { return id_; }
   Entity* entity() const noexcept { return entity_; }
   StreamTable const& table() const noexcept { return table_; }
   bool assignedHere() const noexcept { return assignedHere_; }
   Session* session() const noexcept { return session_; }
   // The peer knows the entity under id().
   bool known() const noexcept { return announced_ && !retired_; }

   // ---- Sending
   void announced() noexcept { announced_ = true; }
   // Owes the peer a first copy of everything.
   void oweFirstCopy();
   // Owes again, as its state, what Races::boundChildOwes names: every text
   // and collection that is not empty (not counted as a first copy).
   void oweTextsAndCollections();
   // Owes these rows (one bit a row) again, as part of its first copy.
   void oweAgainInFirstCopy(std::uint64_t rows);
   // Owes the member of `key` (empty: the whole attribute) of row `row`.
   void owe(std::size_t row, std::string key);
   // Sends the member of `key` (empty: the whole attribute) anyway, as a
   // change of this end's or in a first copy: it owes the member, or the
   // whole attribute that holds it. A collection owed whole past its bound
   // carries its other members only as this end holds them, which is no
   // change of this end's, so it does not send those.
   bool sendsAnyway(std::size_t row, std::string const& key) const {
      return owed_ && ((owed_->owesWhole(row) && !owed_->overflowed(row)) ||
                       (!key.empty() && owed_->owesMember(row, key)));
   }
   // Runs what is owed while the output has room; false when it ran out of room.
   bool run();
   bool hasWork() const noexcept { return owed_ && owed_->hasWork(peerTransfers()); }
   bool waits() const noexcept { return owed_ && owed_->waits(); }
   // This end's program or its reactors wrote into the entity on this session.
   bool written() const noexcept { return written_; }
   void writtenIs() noexcept { written_ = true; }
   void retryWaiting();
   // Whether it still keeps in mind what the copy may hold from a transfer
   // of this end's (Owed::sentRemoved); drops what it need not.
   bool keepsSent();

   // ---- Receiving a peer's message (the session looked the row up)
   void apply(std::size_t row, AttributeId id, Reader& r);
   void piece(std::size_t row, std::string_view key, std::uint32_t total, std::uint32_t offset,
              std::string_view bytes);
   void abortText(std::size_t row) noexcept {
      if (incoming_) incoming_->dropText(row);
      dropIncomingIfEmpty();
   }
   void beginTransfer(std::size_t row);
   void endTransfer(std::size_t row);

   // ---- Life on the session
   // The peer reported the entity dead, and it stands in this end's tree.
   // What it owed goes: the peer skips every frame for that id, so a member
   // sent now would announce a child that the peer never makes, and this end
   // would name that child by an id the peer does not know. What this end
   // wrote into the entity stays in it, and goes whole if the entity goes
   // out again as this end's own.
   void retire() noexcept {
      retired_ = true;
      owed_ = nullptr;
      dropHold(session_);
   }
   bool retired() const noexcept { return retired_; }
   void rebound() noexcept { retired_ = false; }
   // Until the peer's next synced frame, an entity that the peer announced is
   // arriving: this end's changes to it wait (see docs/protocol.md).
   bool arriving() const noexcept { return arriving_; }
   void arrivingIs(bool a) noexcept { arriving_ = a; }
   // The parent it was last sent or received in as a member; 0 for none.
   EntityId parentId() const noexcept { return parentId_; }
   // The peer announced it apart from any parent (see apart_ below).
   void apartIs(bool a) noexcept { apart_ = a; }
   // Announced as a new orphan: the peer makes it anew.
   void madeAnewIs() noexcept { madeAnew_ = true; }
   // Whether a first copy was owed; it no longer counts as owed.
   bool dropFirstCopy() noexcept;

   // ---- The hold on the peer's entity that nothing else here names
   // (Session::holdUnnamed): while it holds one, its place in the session's
   // list of them, notCounted while it is not counted.
   static constexpr std::uint16_t notCounted = 0xffff;
   bool holds() const noexcept { return holds_; }
   void hold() noexcept {
      holds_ = true;
      entity_->referencesInc();
   }
   // Gives the hold up; the entity goes if this was its last holder.
   void dropHold(Session* s) noexcept;
   std::uint16_t unnamedAt() const noexcept { return unnamedAt_; }
   void unnamedAtIs(std::uint16_t at) noexcept { unnamedAt_ = at; }
   // The flags are bits and stand first, beside the place below, in the room
   // the reactor's own fields leave: an adapter costs each entity on every
   // link, idle or not.
   bool queued : 1 = false;
   bool inWaitingList : 1 = false;
   bool inSentList : 1 = false;

private:
   bool assignedHere_ : 1;
   bool announced_ : 1 = false;
   bool retired_ : 1 = false;
   bool arriving_ : 1 = false;
   bool holds_ : 1 = false;  // the peer gave the id and nothing else holds the copy: this end does
   // The peer announced it apart from any parent (an orphan, or a member
   // that this end passed over), and no member has placed it since: a member
   // of the peer's that names its id puts it there.
   bool apart_ : 1 = false;
   // Its announcement names the id it replaces: the peer may put an entity
   // it holds already in its place, whatever that holds, so its first copy
   // leaves nothing out.
   bool replacing_ : 1 = false;
   // Announced as a new orphan: the peer makes it anew, so its first copy
   // leaves out what a new entity has anyway.
   bool madeAnew_ : 1 = false;
   bool written_ : 1 = false;
   // Its place in the session's list of the peer's entities held since
   // nothing else names them; the list is bounded by maxUnnamedOrphans.
   static_assert(maxUnnamedOrphans < notCounted);
   std::uint16_t unnamedAt_ = notCounted;

public:
   // Leaves the session and the entity's reactor list.
   void detach() noexcept;

   bool isStreamAdapter() const override { return true; }
   void zefOnAttribute(AttributeId id, void const* key) override { changed(id, key); }
   void onZeroReferences() override { dying(); }

private:
   class Send;
   class Receive;
   class Applying;

   void changed(AttributeId id, void const* key);
   void heardEcho(std::size_t row, void const* key);
   void dying();
   // Whether another session's adapter of the entity holds it for its peer.
   bool keptByAnotherLink() const noexcept;

   // The rows whose transfer from the peer is under way: this end's own
   // transfer of each waits for its end (Owed::firstWhole).
   std::uint64_t peerTransfers() const noexcept { return incoming_ ? incoming_->transferringRows() : 0; }
   Owed& owed();
   void dropOwedIfEmpty() noexcept;
   void dropIncomingIfEmpty() noexcept;
   Incoming& incoming();
   // The peer's value replaces what this end owed of it; most entities owe nothing.
   void settled(std::size_t row, std::string const* key) {
      if (owed_) settleOwed(row, key);
   }
   void settleOwed(std::size_t row, std::string const* key);
   // A change of this end's to the attribute or member that waits for the
   // entity's first copy to arrive.
   bool waits(std::size_t row, std::string const* key) const {
      return arriving_ && owed_ && (key ? owed_->owesMember(row, *key) : owed_->owesChange(row));
   }
   bool sawMember(std::size_t row, std::string const& key, bool present);
   bool peerApplies(std::size_t row, std::string const& key, bool present);
   void sweepUnseen(std::size_t row, Incoming::Seen const& seen);

   void step();
   void startWhole(std::size_t row);
   std::size_t passOverEmpty(std::size_t row);
   void walkStep(Owed::Walk& walk);
   void sendOwedMember(std::size_t row, std::string key, bool restated = false);
   template <class F>
   Sent framed(std::size_t row, std::string_view key, F&& write);
   Sent sendWhole(std::size_t row, bool immediate);
   // `restated`: a member that a transfer past the bound carries as this end
   // holds it, not as a change of this end's.
   Sent sendMember(std::size_t row, std::string const& key, bool immediate, bool restated = false);
   void wroteMember(std::size_t row, std::string const& key, bool restated);
   void park(std::size_t row, std::string key, String8 const& text, bool restated = false);
   void sendPieces();
   void dropParked();

   Session* session_;
   Entity* entity_;
   EntityId id_;
   StreamTable const& table_;
   std::unique_ptr<Owed> owed_;
   std::unique_ptr<Incoming> incoming_;
   EntityId parentId_ = 0;  // of the parent it was last sent or received in as a member
};

}  // namespace Zef::NboAttrLog
