// Writes the demo family tree into a Wine-style prefix and prints the data file's path:
//   make_demo_genealogy <prefix> [--user NAME] [--bulk-mib N] [--scans N]
// Start the program with WINEPREFIX=<prefix> (and the same user as $USER) to find it.
#include <exception>
#include <iostream>
#include <string>

#include "platform/shell_folders.h"
#include "tools/demo_genealogy.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_demo_genealogy <prefix> [--user NAME] [--bulk-mib N] [--scans N]\n";
    return 2;
  }
  kwdemo::GenealogyOptions options;
  // The user the program will find its profile folders under.
  if (const std::string user = platform::SpecialFolderEnvironment::FromProcess().user; !user.empty()) {
    options.user = user;
  }
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--user") {
      options.user = argv[i + 1];
    } else if (flag == "--scans") {
      options.scans = std::stoull(argv[i + 1]);
    } else if (flag == "--bulk-mib") {
      options.bulkBytes = std::stoull(argv[i + 1]) * 1048576;
    } else {
      std::cerr << "make_demo_genealogy: unknown option " << flag << '\n';
      return 2;
    }
  }
  try {
    const kwdemo::DemoGenealogy demo = kwdemo::WriteDemoGenealogy(argv[1], options);
    std::cout << demo.dataFile << '\n';
  } catch (const std::exception& e) {
    std::cerr << "make_demo_genealogy: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
