# fish completion for veltrix: commands, options, and for --device the paths
# `veltrix list` prints and the hidraw nodes.
complete -c veltrix -f
complete -c veltrix -n __fish_use_subcommand -a list -d 'list the attached receivers'
complete -c veltrix -n __fish_use_subcommand -a devices -d 'list every HID interface'
complete -c veltrix -n __fish_use_subcommand -a status -d 'look without clearing'
complete -c veltrix -l device -x -a '(veltrix list 2>/dev/null | cut -f2; path filter /dev/hidraw*)' -d 'exactly this receiver'
complete -c veltrix -l all -d 'every attached receiver at once'
complete -c veltrix -l wait -d 'wait for a receiver (--wait=SECONDS)'
complete -c veltrix -l json -d 'one JSON document on standard output'
complete -c veltrix -l trace -d 'reports and frames on standard error'
complete -c veltrix -l emulate -d 'an emulated receiver on a simulated HID bus'
complete -c veltrix -l help -d 'show the help'
complete -c veltrix -l version -d 'show the version'
