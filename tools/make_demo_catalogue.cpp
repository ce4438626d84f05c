// Writes the demo catalogue's descriptors into a folder: make_demo_catalogue <folder>.
#include <exception>
#include <filesystem>
#include <iostream>

#include "tools/demo_catalogue.h"

int main(int argc, char** argv) {
  // The only argument is the target folder; any other count is a usage error with status 2.
  if (argc != 2) {
    std::cerr << "usage: make_demo_catalogue <folder>\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // One descriptor file is written per recipe, in the catalogue's order; the first exception
    // stops the run with status 1.
    for (const kwdemo::DescriptorRecipe& d : kwdemo::DemoCatalogue()) {
      kwdemo::WriteDescriptorFile(folder, d);
    }
  } catch (const std::exception& e) {
    std::cerr << "make_demo_catalogue: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
