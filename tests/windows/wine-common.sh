# Shared by the scripts that run our Windows programs under wine64 (sourced).
# Expects a scratch directory in $work; sets up the rest (a prefix of the
# run's own in $work/prefix, which use_prefix fills).
wine=/usr/lib/wine/wine64
# The run's own prefix (use_prefix fills it); set first, so a cleanup after a
# failed start ends this prefix's server and no other.
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
emu_pid=""

# windows_path PATH: PATH as Wine names it (drive Z: is the root).
windows_path() { echo "Z:$(echo "$1" | tr / '\\')"; }

# run_suite EXE: runs one suite of the Windows build in $build, dropping
# Wine's harmless rundll32 complaint; its status is the suite's.
run_suite() {
  local rc=0
  (cd "$build/tests/windows" && timeout "${step_timeout:-600}" "$wine" "$1" --gtest_color=no) > "$work/suite.log" 2>&1 || rc=$?
  grep -v 'syswow64\\rundll32.exe' "$work/suite.log" || true
  return "$rc"
}

restart_wineserver() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w
}

# create_prefix [SETUP...]: makes the prefix $WINEPREFIX, set up by the SETUP
# functions, which write their registry settings into $work/settings.reg:
# one regedit imports them all (under emulation each Wine process costs
# seconds). A prefix whose making was cut short has no stamp and is made anew.
create_prefix() {
  [ -f "$WINEPREFIX/veltrix-prefix-made" ] && return 0
  echo "Creating the Wine prefix $WINEPREFIX"
  rm -rf "${WINEPREFIX:?}"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  # wineboot returns while the prefix's processes still install (the 32-bit
  # half fills syswow64 after it): killing the server now would leave a
  # prefix without the DLLs that come late in the alphabet (sechost.dll,
  # which advapi32.dll needs). Wait for them all to end.
  /usr/lib/wine/wineserver -w
  # syswow64 is filled only where the 32-bit half can run: a kernel without
  # 32-bit support leaves it empty, which the 64-bit suites do not need.
  local dir dirs=system32
  ! /usr/lib/wine/wine --version >/dev/null 2>&1 || dirs="system32 syswow64"
  for dir in $dirs; do
    [ -e "$WINEPREFIX/drive_c/windows/$dir/ws2_32.dll" ] || {
      echo "FAILED: the Wine prefix's $dir was not filled"
      return 1
    }
  done
  printf 'REGEDIT4\n' > "$work/settings.reg"
  local setup
  for setup in "$@"; do "$setup"; done
  # The last setting read back proves the import (regedit's status does not:
  # it is 0 even for a file it could not read).
  setting 'HKEY_CURRENT_USER\Software\Veltrix tests' '"settings"="imported"'
  "$wine" regedit /S "$(windows_path "$work/settings.reg")" >/dev/null 2>&1
  "$wine" reg query 'HKCU\Software\Veltrix tests' /v settings >/dev/null 2>&1 ||
    { echo "FAILED: the prefix's settings were not imported"; return 1; }
  restart_wineserver
  touch "$WINEPREFIX/veltrix-prefix-made"
}

# prefix_key NAME SETUP...: what a prefix made by create_prefix SETUP...
# depends on: the Wine packages, how it is made and set up (the functions'
# own text), the language Wine starts in, and NAME, which says where it is
# made (this machine or the virtual machine's 32-bit Wine).
prefix_key() {
  local packages
  packages=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture} ${Version}\n' 'wine*' 'libwine*' \
    2>/dev/null)
  {
    printf '%s\n' "$1" "LANG=${LANG:-}" "LC_ALL=${LC_ALL:-}" "LC_CTYPE=${LC_CTYPE:-}" "LC_MESSAGES=${LC_MESSAGES:-}" \
      "WINEDLLOVERRIDES=$WINEDLLOVERRIDES" "wine=$wine"
    grep '^ii' <<<"$packages" | sort
    shift
    declare -f create_prefix restart_wineserver windows_path setting multi_string "$@"
  } | sha256sum | cut -c1-16
}

# use_prefix NAME SETUP...: a prefix of this run's own in $work/prefix
# (WINEPREFIX set), copied from the one this machine keeps for NAME and
# these SETUPs, which is made first where there is none. Each run starts
# from the state the prefix was made in, whatever earlier runs wrote to
# their registry.
use_prefix() {
  local name=$1 kept
  kept="$(prefix_cache)/$name/$(prefix_key "$@")"
  shift
  export WINEPREFIX="$work/prefix"
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$kept")"
  (
    # Made and copied in one hold: no other run removes it in between.
    flock -w 900 9 || { echo "FAILED: another run held the Wine prefixes' lock for 15 minutes"; exit 1; }
    if [ ! -f "$kept/veltrix-prefix-made" ]; then
      keep_newest 2 "$(dirname "$kept")"
      WINEPREFIX="$kept.new" create_prefix "$@" || exit 1
      mv "$kept.new" "$kept"
    fi
    touch "$kept"
    cp -a "$kept" "$WINEPREFIX"
  ) 9> "$(dirname "$kept").lock"
}

# keep_newest N DIR: removes all but the N prefixes in DIR used last (another
# shell's locale, say, keys a prefix of its own; a run cut short leaves a .new).
keep_newest() {
  local listing
  listing=$(find "$2" -mindepth 1 -maxdepth 1 -type d -printf '%T@ %p\n' | sort -rn)
  tail -n +"$(($1 + 1))" <<<"$listing" | cut -d' ' -f2- | while read -r old; do rm -rf "$old"; done
}

# prefix_cache: where this machine keeps its Wine prefixes.
prefix_cache() { sh "$(dirname "${BASH_SOURCE[0]}")/../../scripts/cache-dir" wine; }

# setting KEY VALUE: one line of a registry key's settings in REGEDIT4 form.
setting() { printf '\n[%s]\n%s\n' "$1" "$2" >> "$work/settings.reg"; }

# multi_string TEXT: TEXT as a one-string REG_MULTI_SZ value (REGEDIT4's
# hex(7) takes single bytes).
multi_string() { printf 'hex(7):%s00,00' "$(printf '%s' "$1" | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//')"; }

# show_chinese_text: dialogs draw Chinese text (run Wine with
# LANG=zh_CN.UTF-8 too): Wine's own fonts in the prefix, a CJK font linked to
# Tahoma for the caption Wine draws itself.
show_chinese_text() {
  ln -sf /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  local link='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  local font
  font=$(multi_string 'wqy-microhei.ttc,WenQuanYi Micro Hei')
  setting "$link" "\"Tahoma\"=$font"
  setting "$link" "\"Tahoma Bold\"=$font"
  setting 'HKEY_CURRENT_USER\Software\Wine\X11 Driver' '"Decorated"="N"'
}

# read_hidraw: Wine's HID stack takes its devices from the hidraw nodes. With
# SDL present, winebus would start only its SDL source; the udev source is the
# one that reads hidraw nodes.
read_hidraw() {
  setting 'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\winebus' '"Enable SDL"=dword:00000000'
}

# without_udevd: hot-plug events without udevd (the hidraw test bed runs
# none): winebus then watches /dev, where the bed's links come and go.
without_udevd() {
  setting 'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\winebus' '"DisableUdevd"=dword:00000001'
}

# start_emulator_as_com5 TAVRIN_EMU [options]: tavrin-emu on a pseudo-terminal,
# entered in Wine's port table as COM5 (so the registry's serial map lists it),
# and d: holding a test configuration that switches serial mode on for COM5.
start_emulator_as_com5() {
  local emu=$1
  shift
  "$emu" "$@" > "$work/emu.out" 2> "$work/emu.err" &
  emu_pid=$!
  for _ in $(seq 50); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
  restart_wineserver
  "$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$(head -n 1 "$work/emu.out")" /f >/dev/null 2>&1
  restart_wineserver
  mkdir -p "$work/d"
  printf '[comm]\r\nuse=1\r\nport=5\r\nbaud=115200\r\n' > "$work/d/dunmarcommtest.ini"
  ln -sfn "$work/d" "$WINEPREFIX/dosdevices/d:"
}

# stop_emulator WHAT: stops it and fails unless its receiver was cleared.
stop_emulator() {
  rm -f "$WINEPREFIX/dosdevices/d:"
  kill "$emu_pid" 2>/dev/null
  wait "$emu_pid" 2>/dev/null || true
  emu_pid=""
  grep -q 'pairing data cleared' "$work/emu.err" && return 0
  echo "FAILED: $1 did not clear tavrin-emu's receiver"
  return 1
}

cleanup_wine() {
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null
  rm -f "$WINEPREFIX/dosdevices/d:"
  /usr/lib/wine/wineserver -k 2>/dev/null || true
}
