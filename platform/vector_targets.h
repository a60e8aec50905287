#pragma once
// The instruction sets the vector routines may use: those of this
// processor, limited from outside by the environment variable
// TAVO_VECTOR_TARGET (avx512, avx2, sse4, ssse3, sse2), as TAVO_THREADS
// limits the threads. Every vector routine gives the same bits on each of
// them; the limit lets a run, a test or a benchmark show it on one machine.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The Highway targets that the vector routines may dispatch to when
// TAVO_VECTOR_TARGET holds value (nullopt when it is unset or empty), on a
// processor that runs the targets in available: those of available no
// better than the named one. Throws std::runtime_error naming the variable,
// the value and the names this processor runs when the name is unknown or
// names an instruction set that the processor cannot run.
std::int64_t limit_vector_targets(const std::optional<std::string>& value, std::int64_t available);

// The Highway targets this processor and its operating system run, whatever
// TAVO_VECTOR_TARGET says.
std::int64_t processor_vector_targets();

// The names of TAVO_VECTOR_TARGET for the targets in the set, best first,
// separated by ", " ("avx2, sse4, ssse3, sse2").
std::string vector_target_names(std::int64_t targets);

// The name of the instruction set that the vector routines dispatch to now
// ("avx512", "avx2", ...), for the reports of tests and benchmarks.
std::string dispatched_vector_target();

// The targets this process may dispatch to, each on its own, best first,
// whatever dispatch_vector_target chose: what a test that compares targets
// walks through.
std::vector<std::int64_t> dispatchable_vector_targets();

// Makes the vector routines dispatch to target alone (0: to the best one
// again) until the next call; for tests that compare targets.
void dispatch_vector_target(std::int64_t target);

}  // namespace tavo
