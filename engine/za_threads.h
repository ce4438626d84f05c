#pragma once
// How many threads the engine may keep busy, the caller's included: 0 (the default) means
// one per core, 1 means the caller's thread alone (every step in turn, as before threads).
// Process-wide: the command line's --threads sets it once at start.
namespace engine {

void SetEngineThreads(int threads) noexcept;
int EngineThreads() noexcept;  // the number in force, at least 1

}  // namespace engine
