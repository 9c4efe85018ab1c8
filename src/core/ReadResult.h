// The outcome of one read, as every source and system call wrapper reports it.
#pragma once

namespace quorvane {

// Data means at least one byte was read; End and Error mean exactly that (interrupted reads
// are retried before either is reported).
enum class ReadResult { Data, End, Error };

}  // namespace quorvane
