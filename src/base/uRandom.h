// The program's one pseudo-random generator. Every subsystem draws from it, from any
// thread; a mutex keeps the sequence consistent. Deterministic runs (tests, qzscene render)
// pin the seed so that every "seed from the clock" gives the same fixed value.
#pragma once
#include <cstdint>
#include <optional>

namespace qm {

// Uniform integer 0 .. N-1; 0 when N <= 0.
int32_t Random(int32_t N);

// Uniform integer from the smaller of A and B up to, not including, the larger;
// the value itself when both are equal.
int32_t RandomRange(int32_t A, int32_t B);

// Seeds from the clock, or from the fixed seed when one is set.
void Randomize();

// Sets the generator state directly.
void RandSeed(uint32_t Seed);

// With a value: every Randomize() seeds with it (deterministic runs). Without: the clock.
void SetFixedSeed(std::optional<uint32_t> Seed);

}  // namespace qm
