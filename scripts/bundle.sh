#!/usr/bin/env bash
# Makes the portable bundle: a folder ready to copy to the root of a USB stick, beside the
# Windows program's ArchiwumKW.exe, and a .tar.gz of it. The folder holds
#   ArchiwumKW-Linux.sh        the launcher (sh ArchiwumKW-Linux.sh; no execute bit needed)
#   ArchiwumKW-Linux.desktop   a desktop entry that starts the launcher beside it
#   ArchiwumKW-pomoc.html      the user guide the help command opens
#   ArchiwumKW-Linux/          the programs, every library they need (the C library and its
#                              loader included) but the graphics drivers, Qt's plugins, the
#                              icon, and licencje/: the licence texts of all it ships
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
# Where each bundled library and plugin came from ("lib/libz.so.1 /usr/lib/.../libz.so.1.2.13"),
# for its licence.
origins=$(mktemp)
trap 'rm -f "$origins"' EXIT

# The programs, without their debugging sections.
programs=(ArchiwumKW)
[ -f "$bin/app/archiwumkw-cli" ] && programs+=(archiwumkw-cli)
for p in "${programs[@]}"; do
  objcopy --strip-debug "$bin/app/$p" "$app/bin/$p"
done

# Qt's plugins: the display servers (X11, Wayland when installed) and offscreen for
# machines without one, input methods (compose keys for Polish letters), image formats,
# Wayland's shells and window decorations. No OpenGL integration: the windows are drawn in
# software, so the computer's graphics drivers (made for its own C library, which need not
# be the bundle's) are never loaded.
copy_plugin() {
  local kind=$1 file=$2
  [ -f "$qt_plugins/$kind/$file" ] || return 0
  mkdir -p "$app/plugins/$kind"
  cp -L "$qt_plugins/$kind/$file" "$app/plugins/$kind/"
  echo "plugins/$kind/$file $(readlink -f "$qt_plugins/$kind/$file")" >> "$origins"
}
for f in libqxcb.so libqoffscreen.so libqwayland-generic.so; do
  copy_plugin platforms "$f"
done
copy_plugin wayland-shell-integration libxdg-shell.so
for kind in platforminputcontexts imageformats wayland-decoration-client; do
  [ -d "$qt_plugins/$kind" ] || continue
  for f in "$qt_plugins/$kind"/*.so; do copy_plugin "$kind" "${f##*/}"; done
done

# Every library the programs and plugins need, the C library and its loader included (so
# the bundle starts on systems older than the one it was made on), except the graphics
# driver stack, which must be the computer's own. OpenGL's dispatch libraries (libglvnd)
# come along: Qt links them, and they load a driver only when OpenGL is used, never here.
system_only='^(libGL|libGLESv1_CM|libGLESv2|libdrm|libgbm|libvulkan|libnss_.*)\.so'
loader_path=$(readelf -l "$app/bin/ArchiwumKW" | sed -n 's/.*program interpreter: \(.*\)\]/\1/p')
loader=$app/lib/${loader_path##*/}
cp -L "$loader_path" "$loader"
echo "lib/${loader##*/} $(readlink -f "$loader_path")" >> "$origins"
mapfile -t elves < <(find "$app/bin" "$app/plugins" -type f | sort)
ldd "${elves[@]}" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' | sort -u |
  while read -r soname path; do
    [[ $soname =~ $system_only ]] && continue
    [ -f "$app/lib/$soname" ] && continue
    cp -L "$path" "$app/lib/$soname"
    echo "lib/$soname $(readlink -f "$path")" >> "$origins"
  done

# The bundled files must find everything they need in the bundle, through its own loader.
for f in "${elves[@]}" "$app"/lib/*; do
  [ "$f" = "$loader" ] && continue
  if leaks=$(env -u LD_LIBRARY_PATH "$loader" --list --library-path "$app/lib" "$f" |
             awk -v lib="$app/lib/" '$2 == "=>" && ($3 == "not" || index($3, lib) != 1) { print $1 }' |
             grep -Ev "$system_only") && [ -n "$leaks" ]; then
    echo "bundle.sh: ${f#"$out"/} needs libraries the bundle lacks: $leaks" >&2
    exit 1
  fi
done
# Debugging sections are of no use on a stick.
find "$app/lib" "$app/plugins" -type f -name '*.so*' -exec strip --strip-debug {} +

# Qt's Polish texts (standard dialogs, context menus), beside the plugins folder where the
# program looks for them.
qt_translations=$(qtpaths6 --query QT_INSTALL_TRANSLATIONS 2>/dev/null ||
                  echo /usr/share/qt6/translations)
if [ -f "$qt_translations/qtbase_pl.qm" ]; then
  mkdir -p "$app/translations"
  cp -L "$qt_translations/qtbase_pl.qm" "$app/translations/"
  echo "translations/qtbase_pl.qm $(readlink -f "$qt_translations/qtbase_pl.qm")" >> "$origins"
else
  echo "bundle.sh: $qt_translations/qtbase_pl.qm missing (package qt6-translations-l10n):" \
       "the standard dialogs will speak English" >&2
fi

# --- Licences ------------------------------------------------------------------------------
# Whoever hands the bundle on must hand on the licence and copyright texts of what it ships:
# licencje/ holds the Debian copyright file of every package a bundled file comes from (one
# per source package) and the program's own licence, and SPIS.txt lists each file with its
# package, version and text. A file no package owns stops the bundle.
licences=$app/licencje
mkdir -p "$licences"
cp LICENSE "$licences/ArchiwumKW.txt"
{
  echo "Archiwum KW: licencje programu i bibliotek dołączonych do tej kopii"
  echo
  echo "Program (bin/) jest udostępniany na licencji MIT: ArchiwumKW.txt."
  echo "Biblioteki (lib/) i wtyczki Qt (plugins/) pochodzą z pakietów systemu Debian; każda"
  echo "podlega licencji swojego pakietu, której tekst i prawa autorskie są w pliku podanym"
  echo "obok. Kod źródłowy każdego pakietu w tej wersji jest dostępny pod adresem"
  echo "  https://snapshot.debian.org/package/<pakiet źródłowy>/<wersja>/"
  echo "Biblioteki są osobnymi plikami: można je zastąpić innymi wersjami o tym samym ABI."
  echo
  printf '%-52s %-28s %-26s %s\n' "Plik" "Pakiet" "Pakiet źródłowy i wersja" "Licencja"
  for p in "${programs[@]}"; do
    printf '%-52s %-28s %-26s %s\n' "bin/$p" "-" "-" "ArchiwumKW.txt"
  done
  sort "$origins" | while read -r file origin; do
    # Merged /usr: dpkg may know the file under /lib rather than /usr/lib, or the reverse.
    owner=$(dpkg -S "$origin" 2>/dev/null || dpkg -S "${origin#/usr}" 2>/dev/null ||
            dpkg -S "/usr$origin" 2>/dev/null) || {
      echo "bundle.sh: no package owns $origin (bundled as $file): its licence is unknown" >&2
      exit 1
    }
    package=${owner%%:*}
    read -r source version < <(dpkg-query -W -f '${source:Package} ${source:Version}\n' "$package")
    text=$source.txt
    if [ ! -f "$licences/$text" ]; then
      copyright=/usr/share/doc/${package}/copyright
      [ -f "$copyright" ] || {
        echo "bundle.sh: the package $package has no $copyright (for $file)" >&2
        exit 1
      }
      cp -L "$copyright" "$licences/$text"
    fi
    printf '%-52s %-28s %-26s %s\n' "$file" "$package" "$source $version" "$text"
  done
} > "$licences/SPIS.txt"
# --- end of licences -----------------------------------------------------------------------

arch=$(uname -m)
sed -e "s|@LOADER@|${loader##*/}|g" -e "s|@MACHINE@|$arch|" -e "s|@ARCH@|Linux $arch|" \
  scripts/stick/ArchiwumKW-Linux.sh > "$out/ArchiwumKW-Linux.sh"
cp scripts/stick/ArchiwumKW-Linux.desktop "$out/"
cp app/resources/archiwumkw.svg "$app/"
cp app/resources/archiwumkw.desktop "$app/"
cp "$bin/app/ArchiwumKW-pomoc.html" "$out/"

chmod 755 "$out/ArchiwumKW-Linux.sh" "$app"/bin/*

tar -C "$out" --sort=name --owner=0 --group=0 --numeric-owner -czf "$tarball" .
echo "$out"
