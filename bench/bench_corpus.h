#pragma once
// What the archive benchmarks share: sizes from the environment, the mixed corpus (half
// text-like, half incompressible, as a family tree's documents and photos are) and running
// the other tools.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kwbench {

// A size or count from the environment, or `fallback` when the variable is not set.
inline std::size_t EnvSize(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10))
                                    : fallback;
}

// Writes `size` bytes to `p` (creating its folder): Polish-looking words when `text`, random
// bytes otherwise; the same seed gives the same file.
inline void WriteCorpusFile(const std::filesystem::path& p, std::size_t size, bool text,
                            unsigned seed) {
  std::mt19937_64 rng(seed);
  static const char* words[] = {"kronika ", "wieków ", "rodzina ", "osoba ", "urodzony ",
                                "zmarł ",   "ślub ",   "parafia ", "1887 ",  "\n"};
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  std::string buf;
  buf.reserve(1 << 20);
  while (size > 0) {
    buf.clear();
    while (buf.size() < std::min<std::size_t>(size, 1 << 20)) {
      if (text) {
        buf += words[rng() % 10];
      } else {
        const std::uint64_t r = rng();
        buf.append(reinterpret_cast<const char*>(&r), 8);
      }
    }
    buf.resize(std::min<std::size_t>(size, buf.size()));
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    size -= buf.size();
  }
}

// Runs a peer tool, output discarded; a failure marks the benchmark as failed.
inline void Shell(benchmark::State& state, const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    state.SkipWithError(("failed: " + command).c_str());
  }
}

// Whether a peer tool is on the search path.
inline bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace kwbench
