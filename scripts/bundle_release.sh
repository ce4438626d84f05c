#!/usr/bin/env bash
# Makes a signed release of the stick's bundle from a bundle folder (scripts/bundle.sh): the
# program folder ArchiwumKW-Linux/ as one ZIP, and its manifest of kind "pakiet" signed with
# the maker's key. A program started from a stick asks for such releases and replaces its
# folder with it (docs/UPDATES.md, "The stick"). The launcher ArchiwumKW-Linux.sh and the guide
# beside the folder are not in it.
# Usage: scripts/bundle_release.sh KEY.pem VERSION [bundle folder] [releases folder]
#   the bundle folder defaults to build/default/stick-bundle, the releases folder to releases;
#   writes <releases>/<VERSION>/ArchiwumKW-Linux.zip and its .manifest and .manifest.sig.
#   The signing tool is build/default/tools/kwupdate_sign unless KWUPDATE_SIGN names another.
set -euo pipefail
key=${1:?usage: bundle_release.sh KEY.pem VERSION [bundle folder] [releases folder]}
version=${2:?usage: bundle_release.sh KEY.pem VERSION [bundle folder] [releases folder]}
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=${3:-$root/build/default/stick-bundle}
releases=${4:-releases}
sign=${KWUPDATE_SIGN:-$root/build/default/tools/kwupdate_sign}
app=$bundle/ArchiwumKW-Linux
if [ ! -f "$app/bin/ArchiwumKW" ]; then
  echo "bundle_release.sh: no bundle in $bundle (run scripts/bundle.sh first)" >&2
  exit 1
fi
# The program refuses links and special files in a release; say so here first.
if odd=$(find "$app" ! -type f ! -type d | head -n 5) && [ -n "$odd" ]; then
  echo "bundle_release.sh: the bundle holds links or special files: $odd" >&2
  exit 1
fi
out=$releases/$version
mkdir -p "$out"
zip=$out/ArchiwumKW-Linux.zip
rm -f "$zip" "$zip.manifest" "$zip.manifest.sig"
# Members named relative to the folder, sorted, with one fixed time: the same bundle gives
# the same bytes.
python3 - "$app" "$zip" <<'PY'
import os, sys, zipfile
app, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target + ".tmp", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in os.walk(app):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            info = zipfile.ZipInfo(os.path.relpath(path, app), (2026, 1, 1, 0, 0, 0))
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read())
os.replace(target + ".tmp", target)
PY
"$sign" manifest "$key" "$zip" --version "$version" --kind pakiet
echo "$zip"
