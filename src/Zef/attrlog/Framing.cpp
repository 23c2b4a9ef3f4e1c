#include <Zef/attrlog/Framing.h>

#include <algorithm>

#include <Zef/attrlog/Table.h>

namespace Zef::NboAttrLog {

// A failure to store the header takes back what it stored of it: the
// destructor does not run for a writer that was not made.
FrameWriter::FrameWriter(std::vector<char>& out, Kind kind) : out_(out), start_(out.size()), w_(out) {
   try {
      w_.u32(0);
      w_.u8(tokenOpen);
      w_.u8(static_cast<std::uint8_t>(kind));
   } catch (...) {
      out_.resize(start_);
      throw;
   }
}

void FrameWriter::commit() {
   w_.u8(tokenCommit);
   std::size_t const length = out_.size() - start_ - 4;
   if (length > maxFrame) throw ProtocolException("frame larger than the protocol allows");
   storeBig(out_.data() + start_, static_cast<std::uint32_t>(length));
   committed_ = true;
}

std::vector<char>& Output::frames() {
   if (message_ != none) return later_;
   close();
   opening();
   return bytes_;
}

void Output::marker(Kind kind, EntityId id, AttributeId attribute) {
   writeMarker(frames(), kind, id, attribute);
   ++written_;
}

void Output::writeHeard() {
   heardSent_ = heard_;
   FrameWriter f(bytes_, Kind::heard);
   f.w().u64(heard_);
   f.commit();
}

void Output::flushHeard(std::uint64_t slack) {
   if (heard_ - heardSent_ <= slack) return;
   close();
   writeHeard();
}

// An attribute frame's header; its length is written when it closes.
void Output::writeFrameHeader(char* header, EntityId entity) noexcept {
   storeBig(header, std::uint32_t{0});
   header[4] = static_cast<char>(tokenOpen);
   header[5] = static_cast<char>(Kind::attribute);
   storeBig(header + 6, entity);
}

Writer& Output::message(EntityId entity) {
   if (frame_ != none && (entity_ != entity || bytes_.size() - frame_ > batchBytes || heard_ != heardSent_)) {
      close();
   }
   if (frame_ == none) opening();
   // The frame's header, when one opens, and the message's length, in one copy.
   // Nothing is marked open before the bytes stand, so that a failure to
   // store them leaves no message or frame open.
   char header[frameHeader + 4];
   std::size_t n = 0;
   bool const opens = frame_ == none;
   if (opens) {
      writeFrameHeader(header, entity);
      n = frameHeader;
   }
   storeBig(header + n, std::uint32_t{0});  // the message's length, written when it ends
   std::size_t const at = bytes_.size();
   bytes_.insert(bytes_.end(), header, header + n + 4);
   if (opens) {
      frame_ = at;
      entity_ = entity;
   }
   message_ = bytes_.size() - 4;
   return w_;
}

void Output::endMessage(bool keep) {
   if (message_ == none) return;  // message() failed before it opened one
   if (keep) {
      storeBig(bytes_.data() + message_, static_cast<std::uint32_t>(bytes_.size() - message_ - 4));
      ++written_;
      // A message that would not fit after the frame's earlier ones goes in a frame of its own.
      bool const earlier = message_ > frame_ + frameHeader;
      if (earlier && bytes_.size() + 1 - frame_ - 4 > maxFrame) moveMessageToNewFrame();
   } else {
      bytes_.resize(message_);
   }
   message_ = none;
}

// Commits the open attribute frame without the message being written, and
// opens the next frame of the same entity with it.
void Output::moveMessageToNewFrame() {
   std::vector<char> const message(bytes_.begin() + static_cast<std::ptrdiff_t>(message_), bytes_.end());
   bytes_.resize(message_);
   commitFrame();
   frame_ = bytes_.size();
   char header[frameHeader];
   writeFrameHeader(header, entity_);
   bytes_.insert(bytes_.end(), header, header + frameHeader);
   bytes_.insert(bytes_.end(), message.begin(), message.end());
}

void Output::aheadOfFrame(std::vector<char> const& bytes) {
   std::size_t const at = frame_ == none ? bytes_.size() : frame_;
   bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
   if (frame_ != none) frame_ += bytes.size();
}

void Output::commitFrame() {
   w_.u8(tokenCommit);
   std::size_t const length = bytes_.size() - frame_ - 4;
   if (length > maxFrame) throw ProtocolException("frame larger than the protocol allows");
   storeBig(bytes_.data() + frame_, static_cast<std::uint32_t>(length));
}

void Output::closeFrame() {
   if (frame_ != none) {
      if (bytes_.size() == frame_ + frameHeader) {
         bytes_.resize(frame_);  // every message was taken back
      } else {
         commitFrame();
      }
      frame_ = none;
   }
   if (!later_.empty()) {
      bytes_.insert(bytes_.end(), later_.begin(), later_.end());
      later_.clear();
   }
}

void Output::consumed(std::size_t n) noexcept {
   sent_ += std::min(n, pendingSize());
   if (sent_ == bytes_.size()) {
      // Drained: what a burst needed beyond one block goes back, so that an
      // idle link keeps no more than that.
      if (bytes_.capacity() > bufferBlock) {
         std::vector<char>().swap(bytes_);
      } else {
         bytes_.clear();
      }
      if (later_.empty() && later_.capacity() > bufferBlock) std::vector<char>().swap(later_);
      sent_ = 0;
   } else if (sent_ > bufferBlock && sent_ * 2 > bytes_.size() && frame_ == none) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(sent_));
      sent_ = 0;
   }
}

void writeMarker(std::vector<char>& out, Kind kind, EntityId id, AttributeId attribute) {
   FrameWriter f(out, kind);
   f.w().u64(id);
   f.w().i32(attribute);
   f.commit();
}

void writeDeath(std::vector<char>& out, EntityId id) {
   FrameWriter f(out, Kind::death);
   f.w().u64(id);
   f.commit();
}

void writeOrphan(std::vector<char>& out, EntityId id, Entity& e, StreamTable const& table) {
   FrameWriter f(out, Kind::orphan);
   f.w().u64(id);
   f.w().text(table.type()->qualifiedName().view());
   table.writeArgs(e, f.w());
   f.commit();
}

void Input::append(char const* data, std::size_t size) {
   if (bytes_.empty()) {
      data_ = data;
      size_ = size;
   } else {
      bytes_.insert(bytes_.end(), data, data + size);
      data_ = bytes_.data();
      size_ = bytes_.size();
   }
   at_ = 0;
}

std::optional<Reader> Input::next() {
   if (size_ - at_ < 4) return std::nullopt;
   std::size_t const length = loadBig<std::uint32_t>(data_ + at_);
   if (length < 3 || length > maxFrame) throw ProtocolException("a frame size out of bounds");
   if (size_ - at_ - 4 < length) return std::nullopt;
   char const* frame = data_ + at_ + 4;
   if (static_cast<std::uint8_t>(frame[0]) != tokenOpen ||
       static_cast<std::uint8_t>(frame[length - 1]) != tokenCommit) {
      throw ProtocolException("a frame without its tokens");
   }
   at_ += 4 + length;
   return Reader(frame + 1, length - 2);
}

void Input::compact() {
   if (at_ == size_) {  // everything was taken, as usual; room beyond one block goes back
      if (bytes_.capacity() > bufferBlock) {
         std::vector<char>().swap(bytes_);
      } else {
         bytes_.clear();
      }
   } else if (data_ != bytes_.data()) {
      bytes_.assign(data_ + at_, data_ + size_);
   } else {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
   }
   data_ = bytes_.data();
   size_ = bytes_.size();
   at_ = 0;
}

}  // namespace Zef::NboAttrLog
