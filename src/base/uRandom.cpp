/*
 * One shared linear congruential state behind a mutex feeds every draw; Randomize, RandSeed and
 * SetFixedSeed only reset that state, and a fixed seed, once set, replaces every later clock seed.
 */
#include "base/uRandom.h"

#include <chrono>
#include <mutex>

namespace qm {
namespace {

std::mutex GMutex;
uint32_t GState = 0x2545F491u;
std::optional<uint32_t> GFixedSeed;

// A 32-bit linear congruential step; scaled by multiplication so every N gets an even share.
uint32_t NextLocked() {
  GState = GState * 134775813u + 1u;
  return GState;
}

}  // namespace

int32_t Random(int32_t N) {
  if (N <= 0) return 0;
  std::lock_guard<std::mutex> lock(GMutex);
  uint64_t r = static_cast<uint64_t>(NextLocked()) * static_cast<uint64_t>(N);
  // The top 32 bits of the 64-bit product map the state onto 0..N-1: for N = 6, state 0x80000000
  // gives 3.
  return static_cast<int32_t>(r >> 32);
}

int32_t RandomRange(int32_t A, int32_t B) {
  int32_t lo = A < B ? A : B;
  int32_t hi = A < B ? B : A;
  // Taken in 64 bits so hi - lo cannot overflow when the ends have opposite signs.
  int64_t span = static_cast<int64_t>(hi) - lo;
  if (span <= 0) return lo;
  if (span > 0x7FFFFFFF) span = 0x7FFFFFFF;
  return static_cast<int32_t>(lo + static_cast<int64_t>(Random(static_cast<int32_t>(span))));
}

void Randomize() {
  std::lock_guard<std::mutex> lock(GMutex);
  if (GFixedSeed) {
    GState = *GFixedSeed;
    return;
  }
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  GState = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void RandSeed(uint32_t Seed) {
  std::lock_guard<std::mutex> lock(GMutex);
  GState = Seed;
}

void SetFixedSeed(std::optional<uint32_t> Seed) {
  std::lock_guard<std::mutex> lock(GMutex);
  GFixedSeed = Seed;
  // Setting a seed also reseeds at once, without waiting for Randomize; clearing it leaves the
  // state as it is.
  if (Seed) GState = *Seed;
}

}  // namespace qm
