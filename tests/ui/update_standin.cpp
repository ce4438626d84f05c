// A stand-in for the program in the update tests. Given "--self-test" (the trial run before
// the old program lets go) it passes, except the "crash" one, which dies as a broken release
// would. Started normally it writes its name into "started.txt" beside its own executable, so
// the test sees which program ran (started through the dynamic loader, as the stick's
// launcher does, the executable is the absolute path the loader was given).
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--self-test") == 0) {
    if (std::strcmp(KW_STANDIN_NAME, "crash") == 0) std::abort();
    return 0;
  }
  const std::filesystem::path self = argc > 0 && argv[0][0] == '/'
                                         ? std::filesystem::path(argv[0])
                                         : std::filesystem::read_symlink("/proc/self/exe");
  std::ofstream(self.parent_path() / "started.txt", std::ios::app) << KW_STANDIN_NAME << "\n";
  return 0;
}
