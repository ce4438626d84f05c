// A stand-in for the program in the restart test: when started it writes its name into
// "started.txt" beside its own executable, so the test sees which program ran.
#include <filesystem>
#include <fstream>

int main() {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  std::ofstream(self.parent_path() / "started.txt", std::ios::app) << KW_STANDIN_NAME << "\n";
  return 0;
}
