/*
 * Stores the engine's thread count for the whole process and resolves 0 to the number of cores.
 */
#include "engine/za_threads.h"

#include <atomic>
#include <thread>

namespace engine {
namespace {
std::atomic<int> g_threads{0};
}  // namespace

void SetEngineThreads(int threads) noexcept { g_threads.store(threads < 0 ? 0 : threads); }

int EngineThreads() noexcept {
  const int set = g_threads.load();
  if (set > 0) return set;
  // hardware_concurrency may report 0 when the count is unknown, which is why the result has a
  // floor of 1.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace engine
