#pragma once
// The exit status of archiwumkw-cli: 0 only when everything asked for succeeded.

namespace kwcli {

enum ExitCode : int {
  kExitOk = 0,
  kExitChanged = 1,        // diff: the family tree changed since the archive was made
  kExitFailure = 1,        // anything else: a data file that cannot be read, an unwritable stick
  kExitUsage = 2,          // bad arguments
  kExitPassword = 3,       // a wrong password, or none given for a protected archive
  kExitDamaged = 4,        // an archive that is damaged or missing
  kExitCopyFailed = 5,     // a file that could not be written or copied
  kExitNoSuchArchive = 6,  // no archive with the given ID on the stick
  kExitStopped = 130,      // stopped by Ctrl+C (as a shell reports an interrupt)
};

}  // namespace kwcli
