#include <Zef/attrlog/Incoming.h>

#include <Zef/attrlog/Protocol.h>
#include <Zef/attrlog/Wire.h>

namespace Zef::NboAttrLog {

std::optional<Incoming::Text> Incoming::piece(std::size_t row, std::string_view key, std::uint32_t total,
                                              std::uint32_t offset, std::string_view bytes) {
   if (total > maxText) throw ProtocolException("a text longer than the protocol allows");
   // A piece at offset 0 starts a text and drops one that was not finished.
   if (offset == 0) text_ = Gathering{row, std::string(key), total, {}};
   if (!text_ || text_->row != row || text_->key != key || offset != text_->bytes.size() ||
       total != text_->total || bytes.size() > total - text_->bytes.size()) {
      text_.reset();
      throw ProtocolException("a piece of text out of order");
   }
   text_->bytes.append(bytes);
   if (text_->bytes.size() < total) return std::nullopt;
   Text done{row, std::move(text_->key), String8(std::string_view(text_->bytes))};
   text_.reset();
   return done;
}

void Incoming::member(std::size_t row, std::string const& key, bool present) {
   // A whole value or a removal supersedes a value of that key half gathered.
   dropText(row, key);
   if (!transferring(row)) return;
   auto it = seen_.find(row);
   if (it == seen_.end()) return;
   if (present) {
      it->second.keys.insert(key);
   } else {
      it->second.keys.erase(key);
   }
}

std::optional<Incoming::Seen> Incoming::end(std::size_t row) {
   dropText(row);  // the transfer ended without the rest of that value
   auto it = seen_.find(row);
   if (it == seen_.end()) return std::nullopt;
   Transfer done = std::move(it->second);
   seen_.erase(it);
   transferring_ &= ~bit(row);
   ownUnread_ &= ~bit(row);
   if (!done.sweeps) return std::nullopt;
   return std::move(done.keys);
}

}  // namespace Zef::NboAttrLog
