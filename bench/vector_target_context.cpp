// Every benchmark report names the instruction set that the vector routines
// ran on (the processor's best, or the one TAVO_VECTOR_TARGET asks for), so
// that figures from different machines are never compared unawares.

#include <benchmark/benchmark.h>

#include "platform/vector_targets.h"

namespace {

[[maybe_unused]] const bool vector_target_in_context =
    (benchmark::AddCustomContext("vector_target", tavo::dispatched_vector_target()), true);

}  // namespace
