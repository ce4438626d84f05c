#!/usr/bin/env bash
# Makes the portable bundle: a folder ready to copy to the root of a USB stick, beside the
# Windows program's ArchiwumKW.exe, and a .tar.gz of it. The folder holds
#   ArchiwumKW-Linux.sh        the launcher (sh ArchiwumKW-Linux.sh; no execute bit needed)
#   ArchiwumKW-Linux.desktop   a desktop entry that starts the launcher beside it
#   ArchiwumKW-pomoc.html      the user guide the help command opens
#   ArchiwumKW-Linux/          the programs, every library they need beyond the C library and
#                              the graphics drivers, Qt's plugins, the icon
# None of these names is one of the Windows program's, ignoring letter case.
# Usage: scripts/bundle.sh [--no-build] [build dir] [output folder]
#   build dir defaults to build/default, the output folder to <build dir>/stick-bundle.
# Prints the folder; its archive ArchiwumKW-Linux.tar.gz is beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=yes
if [ "${1-}" = --no-build ]; then
  build=no
  shift
fi
bin=${1:-build/default}
if [ "$build" = yes ]; then
  cmake --preset default >/dev/null
  targets=(ArchiwumKW user_guide)
  if cmake --build "$bin" --target help | grep '^archiwumkw-cli:' >/dev/null; then
    targets+=(archiwumkw-cli)
  fi
  nice cmake --build "$bin" --target "${targets[@]}" >&2
fi
bin=$(cd "$bin" && pwd)
out=${2:-$bin/stick-bundle}
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
tarball=$(dirname "$out")/ArchiwumKW-Linux.tar.gz
qt_plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null ||
             echo /usr/lib/x86_64-linux-gnu/qt6/plugins)

rm -rf "$out" "$tarball"
app=$out/ArchiwumKW-Linux
mkdir -p "$app/bin" "$app/lib" "$app/plugins"

# The programs, without their debugging sections.
programs=(ArchiwumKW)
[ -f "$bin/app/archiwumkw-cli" ] && programs+=(archiwumkw-cli)
for p in "${programs[@]}"; do
  objcopy --strip-debug "$bin/app/$p" "$app/bin/$p"
done

# Qt's plugins: the display servers (X11, Wayland when installed), offscreen and minimal
# for machines without one, input methods (compose keys for Polish letters), image formats
# and TLS for the update check.
copy_plugin() {
  local kind=$1 file=$2
  [ -f "$qt_plugins/$kind/$file" ] || return 0
  mkdir -p "$app/plugins/$kind"
  cp -L "$qt_plugins/$kind/$file" "$app/plugins/$kind/"
}
for f in libqxcb.so libqoffscreen.so libqminimal.so libqwayland-generic.so \
         libqwayland-egl.so; do
  copy_plugin platforms "$f"
done
for kind in xcbglintegrations platforminputcontexts imageformats \
            wayland-shell-integration wayland-decoration-client wayland-graphics-integration-client; do
  [ -d "$qt_plugins/$kind" ] || continue
  for f in "$qt_plugins/$kind"/*.so; do copy_plugin "$kind" "${f##*/}"; done
done

# Every library the programs and plugins need, except the C library and the graphics
# driver stack, which must be the computer's own.
system_only='^(ld-linux.*|libc|libm|libmvec|libdl|libpthread|librt|libresolv|libutil|libanl|libnss_.*|libBrokenLocale|libGL|libEGL|libGLX|libOpenGL|libGLESv1_CM|libGLESv2|libGLdispatch|libdrm|libgbm|libvulkan)\.so'
mapfile -t elves < <(find "$app/bin" "$app/plugins" -type f | sort)
ldd "${elves[@]}" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' | sort -u |
  while read -r soname path; do
    [[ $soname =~ $system_only ]] && continue
    [ -f "$app/lib/$soname" ] || cp -L "$path" "$app/lib/$soname"
  done

# Qt's TLS plugin opens libssl at run time, beside the libcrypto the programs link.
for crypto in "$app"/lib/libcrypto.so.*; do
  [ -f "$crypto" ] || continue
  ssl=libssl.so.${crypto##*.so.}
  ssl_path=$(/sbin/ldconfig -p | awk -v n="$ssl" '$1 == n && /x86-64|64bit/ && !found { print $NF; found = 1 }')
  if [ -n "$ssl_path" ]; then cp -L "$ssl_path" "$app/lib/$ssl"; fi
done

# The bundled files must find everything they need in the bundle (or the system's part).
loader=$(readelf -l "$app/bin/ArchiwumKW" | sed -n 's/.*program interpreter: \(.*\)\]/\1/p')
for f in "${elves[@]}" "$app"/lib/*; do
  if leaks=$(env -u LD_LIBRARY_PATH "$loader" --list --library-path "$app/lib" "$f" |
             awk -v lib="$app/lib/" '$2 == "=>" && ($3 == "not" || index($3, lib) != 1) { print $1 }' |
             grep -Ev "$system_only") && [ -n "$leaks" ]; then
    echo "bundle.sh: ${f#"$out"/} needs libraries the bundle lacks: $leaks" >&2
    exit 1
  fi
done

# The newest C library version any bundled file asks for; the launcher checks for it.
glibc=$(for f in "${elves[@]}" "$app"/lib/*; do objdump -T "$f"; done 2>/dev/null |
        grep -o 'GLIBC_[0-9]*\.[0-9]*' | sed 's/GLIBC_//' | sort -u -t. -k1,1n -k2,2n | tail -n 1)
arch=$(uname -m)
sed -e "s|@LOADER@|$loader|" -e "s|@ARCH@|Linux $arch|" -e "s|@GLIBC@|$glibc|" \
  scripts/stick/ArchiwumKW-Linux.sh > "$out/ArchiwumKW-Linux.sh"
cp scripts/stick/ArchiwumKW-Linux.desktop "$out/"
cp app/resources/archiwumkw.svg "$app/"
cp app/resources/archiwumkw.desktop "$app/"
cp "$bin/app/ArchiwumKW-pomoc.html" "$out/"

# Qt's Polish texts (standard dialogs, context menus), beside the plugins folder where the
# program looks for them.
qt_translations=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null ||
                  echo /usr/share/qt6/translations)
if [ -f "$qt_translations/qtbase_pl.qm" ]; then
  mkdir -p "$app/translations"
  cp -L "$qt_translations/qtbase_pl.qm" "$app/translations/"
else
  echo "bundle.sh: $qt_translations/qtbase_pl.qm missing (package qt6-translations-l10n):" \
       "the standard dialogs will speak English" >&2
fi
chmod 755 "$out/ArchiwumKW-Linux.sh" "$app"/bin/*

tar -C "$out" --sort=name --owner=0 --group=0 --numeric-owner -czf "$tarball" .
echo "$out"
