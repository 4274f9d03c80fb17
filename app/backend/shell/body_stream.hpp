#pragma once
// The input stream that carries a response body from memory to the web view.
//
// The web view reads a response in pieces and sends each piece to the web process as its
// own message. Messages over 4 KiB travel in a shared memory region made for each one,
// which costs several times more than the piece itself; so each read here hands out at
// most kBodyPiece bytes, small enough to travel inside the socket message. Reads are
// answered at once, in the caller's stack, since the bytes are already there: the whole
// body then goes out in one turn of the main loop instead of one turn per piece. To keep
// the stack small on large bodies, every kBodyNested-th nested read completes on the next
// turn of the loop instead.
#include <cstddef>

#include <gio/gio.h>

namespace ulvo::shell {

inline constexpr std::size_t kBodyPiece = 3968;
inline constexpr int kBodyNested = 128;

// A new stream over `bytes` (which it keeps a reference to).
GInputStream* body_stream(GBytes* bytes);

}  // namespace ulvo::shell
