# Runs the Windows HID suites (windows_hid_tests.exe, and the exports called
# from Veltrix.exe by veltrix_exports_tests.exe), each in a bed with its
# devices. Sourced by the hidraw test bed's runner (run-hid-bed-under-wine.sh,
# x86_64) and the virtual machine's (tests/vm/guest-wine-suite.sh, i686 on a
# real kernel). The runner sets
#   wine, work, build (the Windows build)
#   bed_command   array: the bed program and its options (takes --device
#                 DEVICE... -- COMMAND, DEVICE in the hidraw bed's words)
#   bed_start, bed_end   shell commands run first and last inside each bed
#   step_timeout  seconds one suite may take
# and gives
#   cleared N     true when the bed's log ($work/bed.log) says the receiver
#                 given as node=N ended with its pairing data cleared
#   skip_bed      what to do when the bed program exits 77 (its status)
# The outcome is left in $status.
status=0

# bed_script INTERFACES STEP...: the command run inside one bed, whose
# devices have INTERFACES HID interfaces of the receivers' vendor. A STEP
# ending in ".*" is a filter of windows_hid_tests.exe, run in a Wine process
# of its own; any other STEP is a shell command. A failing step fails the bed
# and ends it; the devices are waited for first (WineHidBedReady, told the
# count). The bed passes only once every step has run: a server that does
# not start fails it. $bed_end runs however the shell ends (a signal, a
# time-out), so no server is left for the next bed to trip on.
bed_script() {
  local script="end_bed() { $bed_end; }; trap end_bed EXIT; trap 'exit 129' HUP; trap 'exit 130' INT
    trap 'exit 143' TERM; export BED_VENDOR_INTERFACES=$1; rc=1; failed=0
    cd '$build/tests/windows' && { $bed_start || { echo 'FAILED: the Wine server did not start in the bed'; false; }; }" n=0
  shift
  set -- 'WineHidBedReady.*' "$@"
  for step in "$@"; do
    n=$((n + 1))
    case "$step" in
      *.\*) script+=" && { timeout $step_timeout '$wine' windows_hid_tests.exe --gtest_filter='$step' --gtest_color=no || failed=1; }" ;;
      *) script+=" && { $step || { echo 'FAILED: step $n of the bed'; false; }; }" ;;
    esac
  done
  echo "$script && rc=\$failed; exit \$rc"
}

# vendor_interfaces DEVICE...: how many of the DEVICEs are of the receivers'
# vendor (2541 where no vid= says otherwise).
vendor_interfaces() {
  local device n=0
  for device in "$@"; do
    case " $device " in
      *" vid=2541 "*) n=$((n + 1)) ;;
      *" vid="*) ;;
      *) n=$((n + 1)) ;;
    esac
  done
  echo "$n"
}

# suite CLEARED STEP... -- DEVICE...: one bed with the DEVICEs; the receiver
# given as node=CLEARED (or none for -) must end with its pairing data cleared.
suite() {
  local cleared_node=$1 steps=() args=()
  shift
  while [ "$1" != -- ]; do steps+=("$1"); shift; done
  shift
  for device in "$@"; do args+=(--device "$device"); done
  "${bed_command[@]}" "${args[@]}" -- sh -c "$(bed_script "$(vendor_interfaces "$@")" "${steps[@]}")" \
    > "$work/suite.log" 2> "$work/bed.log"
  local rc=$?
  grep -v 'syswow64\\rundll32.exe' "$work/suite.log"
  if [ $rc = 77 ]; then
    skip_bed "${steps[0]}" || status=1
    return
  fi
  [ $rc = 0 ] || { status=1; cat "$work/bed.log"; }
  if [ "$cleared_node" != - ] && ! cleared "$cleared_node"; then
    echo "FAILED: ${steps[0]} did not clear the receiver given as node=$cleared_node"
    cat "$work/bed.log"
    status=1
  fi
}
