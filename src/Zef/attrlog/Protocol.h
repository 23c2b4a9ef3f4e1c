#pragma once

// The attribute log's frames. See docs/protocol.md for the byte layout.

#include <cstddef>
#include <cstdint>

namespace Zef::NboAttrLog {

inline constexpr std::uint32_t magic = 0x5a45464c;  // "ZEFL"
// 2: attribute frames carry several messages with their lengths; both ends send synced.
// 3: the owner tells a copy how many of its messages it had heard, which settles two ends writing at once.
// 4: an end names the peer's entity by the peer's id until the peer reports it dead.
// 5: a writable copy tells its owner how many of its messages it had heard, and each end's
//    writes are bounded by that window.
// 6: an end starts its transfer of a collection only once the peer's transfer of it that is
//    under way has ended, and an owner's transfer that a copy's crosses stops restating members.
inline constexpr std::uint16_t protocolVersion = 6;

// Sizes both ends know.
inline constexpr std::size_t bufferBlock = 49152;       // room means one free block
inline constexpr std::size_t maxFrame = 65536;          // payload bytes of one frame
inline constexpr std::size_t maxKey = 49118;            // a key must fit in one block with its message
inline constexpr std::size_t maxKeyBytes = maxKey + 4;  // a key as it travels: its length and its text
inline constexpr std::size_t maxText = 64u << 20;       // a string gathered from pieces
inline constexpr std::size_t pieceSize = 32768;         // bytes of a string per piece
inline constexpr std::size_t defaultSoftLimit = 4 * bufferBlock;
// A collection that owes more members than twice its size and this many owes
// the whole collection instead: what is owed stays bounded by the tree.
inline constexpr std::size_t owedKeySlack = 64;
// Orphans that the peer announced and nothing here names yet: beyond this
// many, the session ends.
inline constexpr std::size_t maxUnnamedOrphans = 4096;
// A writable copy writes at most this many counted messages beyond the last
// one its owner was heard to begin; what it changes meanwhile waits in dirty
// state. Its record of unheard writes is bounded by this window.
inline constexpr std::uint64_t unheardWindow = 4096;
// An owner of a writable tree writes at most this many counted messages
// beyond the last one its copy was heard to begin: its record of the writes
// that the copy's transfers may cross is bounded by this window.
inline constexpr std::uint64_t unreadWindow = 65536;
// Bytes that one Link::pump() reads from the socket at most.
inline constexpr std::size_t pumpReadLimit = std::size_t{256} * 1024;
// The bytes of a piece frame besides its key and its text.
inline constexpr std::size_t pieceOverhead = 4 + 1 + 1 + 8 + 4 + 4 + 4 + 4 + 4 + 1;
// Text bytes per piece when the key travels as keyBytes (0 for a whole
// attribute): as many as keep the frame within one block, and at least one.
constexpr std::size_t pieceFor(std::size_t keyBytes) noexcept {
   std::size_t const room =
       bufferBlock > pieceOverhead + keyBytes ? bufferBlock - pieceOverhead - keyBytes : 0;
   return room < 1 ? 1 : room < pieceSize ? room : pieceSize;
}

// The bytes of an attribute frame that holds a single message, besides the
// message's key and value: the tokens, the kind, the entity id, the
// message's length and its attribute id.
inline constexpr std::size_t messageOverhead = 1 + 1 + 8 + 4 + 4 + 1;
// The longest value that travels whole after a key of keyBytes (as it
// travels): its message fits in a frame alone.
constexpr std::size_t wholeValueFor(std::size_t keyBytes) noexcept {
   return maxFrame - messageOverhead - keyBytes;
}

// Tokens that open and commit a frame's payload.
inline constexpr std::uint8_t tokenOpen = 1;
inline constexpr std::uint8_t tokenCommit = 3;

// Bits of the greeting's flags byte.
inline constexpr std::uint8_t greetingFreshCopy = 1;  // a copy mounted without an earlier copy

// Frame kinds.
enum class Kind : std::uint8_t {
   greeting = 1,   // magic, version, the sender's side, the owner's access
   attribute = 2,  // entity id, attribute id (negative: removal), value
   piece = 3,      // entity id, attribute id, member key, total length, offset, bytes
   abortText = 4,  // entity id, attribute id: drop a gathered text
   begin = 5,      // entity id, attribute id: a resync of a collection starts
   end = 6,        // entity id, attribute id: members not sent since begin are gone
   orphan = 7,     // entity id, type name, constructor arguments
   death = 8,      // entity id: the entity that id named is gone
   synced = 9,     // the first full copy has been sent
   heard = 10,     // owner to copy: how many of the copy's messages it had begun to apply
};

// How the owner shares its tree.
enum class Access : std::uint8_t { readOnly = 0, readWrite = 1 };

}  // namespace Zef::NboAttrLog
