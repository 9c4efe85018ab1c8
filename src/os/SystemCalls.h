// Descriptor calls as every class makes them: retried when interrupted, writes carried through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ReadResult.h"

namespace quorvane {

// The reads and writes of a descriptor as every I/O class makes them: a call that a signal
// interrupted is made again, and a short write goes on with the rest.

// One read of up to `capacity` bytes: Data with `count` > 0, End, or Error.
ReadResult readSome(int descriptor, char* buffer, std::size_t capacity, std::size_t& count);
// The same from byte `offset` of the file, without moving its position.
ReadResult readSomeAt(int descriptor, std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count);

// Writes all `size` bytes, at the file's position or from byte `offset`; false when a write
// fails or writes nothing.
bool writeAll(int descriptor, const char* data, std::size_t size);
bool writeAllAt(int descriptor, std::uint64_t offset, const char* data, std::size_t size);

// open(2), made again when a signal interrupts it (opening a FIFO or a slow device can wait).
int openRetrying(const char* path, int flags, unsigned mode = 0);

// The buffer wanted for a pipe or FIFO that is read: its writer runs ahead and each read
// takes more.
inline constexpr std::size_t kPipeBufferWanted = std::size_t{1} << 20;
// Enlarges the buffer of the pipe or FIFO `descriptor` to kPipeBufferWanted, or to the
// system's largest for an unprivileged process (/proc/sys/fs/pipe-max-size) when that is
// smaller; anything else is left alone, and a refusal is no failure.
void enlargePipeBuffer(int descriptor);

}  // namespace quorvane
