#pragma once

// Frames on bytes alone: writing one at the end of the output, and cutting the
// peer's bytes into whole frames. See docs/protocol.md for the layout.

#include <cstddef>
#include <optional>
#include <vector>

#include <Zef/attrlog/Protocol.h>
#include <Zef/attrlog/Wire.h>
#include <Zef/entity/Entity.h>

namespace Zef::NboAttrLog {

class StreamTable;

// One frame written at the end of `out`: its length, the open token, the
// kind, the payload and the commit token. A frame that is not committed is
// taken back out of the buffer when the writer goes.
class FrameWriter {
public:
   FrameWriter(std::vector<char>& out, Kind kind);
   ~FrameWriter() {
      if (!committed_) out_.resize(start_);
   }
   FrameWriter(FrameWriter const&) = delete;
   FrameWriter& operator=(FrameWriter const&) = delete;
   Writer& w() noexcept { return w_; }
   // Throws ProtocolException when the payload is larger than a frame may be.
   void commit();

private:
   std::vector<char>& out_;
   std::size_t start_;
   Writer w_;
   bool committed_ = false;
};

// The bytes for the peer. Attribute messages of one entity written one after
// another share one attribute frame: it stays open until a frame of another
// kind or of another entity is written, it has grown past batchBytes, or
// close() is called. Between the session's calls no frame is open.
class Output {
public:
   static constexpr std::size_t batchBytes = 8192;

   // For writing whole frames after what was written so far. While a message
   // is being written, they follow the frame that holds it.
   std::vector<char>& frames();
   // Starts an attribute message of `entity`: the row writes its attribute
   // id and value. endMessage(false) takes the message back out; after a
   // message() that threw, endMessage does nothing.
   Writer& message(EntityId entity);
   void endMessage(bool keep);
   // A marker frame (abort text, begin, end), counted.
   void marker(Kind kind, EntityId id, AttributeId attribute);
   // A piece frame was committed to frames().
   void countPiece() noexcept { ++written_; }
   // The number of the last counted message written.
   std::uint64_t written() const noexcept { return written_; }
   // The peer's messages this end has begun to apply: told to the peer
   // ahead of the next frame, or by flushHeard().
   void heardIs(std::uint64_t messages) noexcept { heard_ = messages; }
   // Writes a heard frame now if the count has moved more than `slack` since
   // the last one.
   void flushHeard(std::uint64_t slack = 0);
   // Frames that must arrive before the open attribute frame: orphans that
   // its messages name.
   void ahead(std::vector<char> const& bytes) {
      if (!bytes.empty()) aheadOfFrame(bytes);
   }
   // Commits the open attribute frame, if any.
   void close() {
      if (frame_ != none || !later_.empty()) closeFrame();
   }

   char const* pending() const noexcept { return bytes_.data() + sent_; }
   std::size_t pendingSize() const noexcept { return bytes_.size() - sent_; }
   void consumed(std::size_t n) noexcept;

private:
   void closeFrame();
   void commitFrame();
   void moveMessageToNewFrame();
   static void writeFrameHeader(char* header, EntityId entity) noexcept;
   void aheadOfFrame(std::vector<char> const& bytes);
   // Before a frame opens at the end of the buffer.
   void opening() {
      if (heard_ != heardSent_) writeHeard();
   }
   void writeHeard();
   static constexpr std::size_t none = ~std::size_t{0};
   static constexpr std::size_t frameHeader = 4 + 1 + 1 + 8;  // length, token, kind, entity id
   std::vector<char> bytes_;
   std::vector<char> later_;  // frames written while a message was
   Writer w_{bytes_};
   std::size_t sent_ = 0;
   std::size_t frame_ = none;    // where the open attribute frame starts
   std::size_t message_ = none;  // where the message being written starts
   EntityId entity_ = 0;
   std::uint64_t written_ = 0;
   std::uint64_t heard_ = 0;
   std::uint64_t heardSent_ = 0;
};

// The frames that name an entity and, for most, one of its attributes.
void writeMarker(std::vector<char>& out, Kind kind, EntityId id, AttributeId attribute);
void writeDeath(std::vector<char>& out, EntityId id);
// Announces `e` on its own: its id, its type's name and its constructor arguments.
void writeOrphan(std::vector<char>& out, EntityId id, Entity& e, StreamTable const& table);

// The peer's bytes, cut into whole frames. Bytes are appended as they arrive;
// next() hands out the payload of each whole frame, between its tokens, once.
// While nothing is left over from earlier, frames are read where the caller's
// bytes lie; compact() keeps what is left of them. A payload stays valid until
// the next append() or compact().
class Input {
public:
   void append(char const* data, std::size_t size);
   // The next whole frame, or nothing while it has not all arrived. A length
   // out of bounds or a frame without its tokens throws ProtocolException.
   std::optional<Reader> next();
   // Forgets the frames handed out and keeps the rest.
   void compact();
   std::size_t buffered() const noexcept { return size_ - at_; }

private:
   std::vector<char> bytes_;  // what is left over from earlier
   char const* data_ = nullptr;
   std::size_t size_ = 0;
   std::size_t at_ = 0;
};

}  // namespace Zef::NboAttrLog
