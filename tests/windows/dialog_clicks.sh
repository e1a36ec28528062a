# Clicking Veltrix.exe's dialog through dialog_tests.exe, with screenshots:
# shared by run-dialog-tests.sh (x86_64, on this machine) and
# tests/vm/guest-wine-suite.sh (i686, in the virtual machine). Sourced; the
# runner sets wine, work, program (Veltrix.exe as Wine names it) and tests
# (dialog_tests.exe), starts a display (start_display) and reads $status.
xvfb_pid=""

# start_display: an Xvfb display of its own for what follows (DISPLAY set;
# the runner ends $xvfb_pid).
start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
}

# screenshot SAVE_AS: the success mark must be pure blue and, in its large
# font, tall: $mark_min_height pixels (30, the system's mark at 50 points;
# the English one is longer, and takes the size that fits its control).
mark_min_height=30
screenshot() {
  import -window root "$work/shot.png"
  convert "$work/shot.png" -trim +repage "$1"
  local blue height
  blue=$(convert "$work/shot.png" -fill black +opaque '#0000FF' -fill white -opaque '#0000FF' -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0)
  height=$(convert "$work/shot.png" -fill black +opaque '#0000FF' -trim -format '%h' info: 2>/dev/null || echo 0)
  if [ "$blue" -lt 20 ]; then
    echo "FAILED: the success mark shows no pure blue ($blue pixels)"; status=1
  elif [ "$height" -lt "$mark_min_height" ]; then
    echo "FAILED: the success mark is $height pixels high, not in its large font"; status=1
  else
    echo "The success mark is pure blue ($blue pixels) and $height pixels high; screenshot in $1"
  fi
}

# click_run FILTER SAVE_AS COMMAND...: runs the dialog tests of FILTER through
# COMMAND (which takes the command line to run as its one argument) in the
# background, takes the screenshot they ask for, and waits. Standard error
# of COMMAND is left in $work/click.err.
click_run() {
  local filter=$1 save=$2
  shift 2
  rm -f "$work"/screenshot.* "$work/click.status"
  (cd "$work" && "$@" "VELTRIX_EXE='$program' '$wine' '$tests' --gtest_filter='$filter' --gtest_color=no" \
     > "$work/click.log" 2> "$work/click.err"; echo $? > "$work/click.status") &
  for _ in $(seq 3000); do [ -e "$work/screenshot.wanted" ] || [ -e "$work/click.status" ] && break; sleep 0.1; done
  if [ -e "$work/screenshot.wanted" ]; then
    screenshot "$save"
    touch "$work/screenshot.taken"
  fi
  for _ in $(seq 3000); do [ -e "$work/click.status" ] && break; sleep 0.1; done
  grep -v 'syswow64\\rundll32.exe' "$work/click.log" || true
  [ "$(cat "$work/click.status" 2>/dev/null)" = 0 ] || { status=1; cat "$work/click.err"; }
}
plain() { sh -c "$1"; }
