#include <Zef/attrlog/Framing.h>

#include <Zef/attrlog/Table.h>

namespace Zef::NboAttrLog {

FrameWriter::FrameWriter(std::vector<char>& out, Kind kind) : out_(out), start_(out.size()), w_(out) {
   w_.u32(0);
   w_.u8(tokenOpen);
   w_.u8(static_cast<std::uint8_t>(kind));
}

void FrameWriter::commit() {
   w_.u8(tokenCommit);
   std::size_t const length = out_.size() - start_ - 4;
   if (length > maxFrame) throw ProtocolException("frame larger than the protocol allows");
   storeBig(out_.data() + start_, static_cast<std::uint32_t>(length));
   committed_ = true;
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

void Input::append(char const* data, std::size_t size) { bytes_.insert(bytes_.end(), data, data + size); }

std::optional<Reader> Input::next() {
   if (bytes_.size() - at_ < 4) return std::nullopt;
   std::size_t const length = loadBig<std::uint32_t>(bytes_.data() + at_);
   if (length < 3 || length > maxFrame) throw ProtocolException("a frame size out of bounds");
   if (bytes_.size() - at_ - 4 < length) return std::nullopt;
   char const* frame = bytes_.data() + at_ + 4;
   if (static_cast<std::uint8_t>(frame[0]) != tokenOpen ||
       static_cast<std::uint8_t>(frame[length - 1]) != tokenCommit) {
      throw ProtocolException("a frame without its tokens");
   }
   at_ += 4 + length;
   return Reader(frame + 1, length - 2);
}

void Input::compact() {
   bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
   at_ = 0;
}

}  // namespace Zef::NboAttrLog
