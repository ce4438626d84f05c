#include "platform/run_marker.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(RunMarker, AliveWhileHeldAndAKilledRunsMarkerGoes) {
  kw::test::TempFolder tmp;
  DriveMap map;
  map.Map('C', tmp.path());
  FileSystem files(std::move(map));
  std::string id;
  {
    const RunMarker marker("C:\\Temp", "~kwrun", files);
    id = marker.Id();
    ASSERT_EQ(id.size(), 8u);
    EXPECT_TRUE(fs::exists(tmp.path() / "Temp" / ("~kwrun" + id + ".lock")));
    EXPECT_TRUE(RunIsAlive("C:\\Temp", "~kwrun", id, files));
    EXPECT_TRUE(fs::exists(tmp.path() / "Temp" / ("~kwrun" + id + ".lock")));  // kept alive
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "Temp" / ("~kwrun" + id + ".lock")));
  EXPECT_FALSE(RunIsAlive("C:\\Temp", "~kwrun", id, files));

  // A killed run's marker holds no lock: it is no run's, and the next marker sweeps it away.
  std::ofstream(tmp.path() / "Temp" / "~kwrun0000ABCD.lock") << "";
  files.InvalidateCache();
  const RunMarker next("C:\\Temp", "~kwrun", files);
  EXPECT_FALSE(fs::exists(tmp.path() / "Temp" / "~kwrun0000ABCD.lock"));
  EXPECT_FALSE(RunIsAlive("C:\\Temp", "~kwrun", "0000ABCD", files));
}

}  // namespace
}  // namespace platform
