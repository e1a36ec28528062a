#!/usr/bin/zsh -f
# The zsh completion as a user meets it: in an interactive zsh (on a pseudo
# terminal), `veltrix --device <Tab>` completes a receiver's path, and the
# shell then reads the line with that path as one word, backslashes, '&' and
# '#' included (unquoted, it would run "pid_2547..." as a command).
# Usage: zsh_completion_test.zsh COMPLETIONS_DIR
zmodload zsh/zpty
completions=$1
work=$(mktemp -d)
trap 'rm -rf $work' EXIT
path_listed='\\?\hid#vid_2541&pid_2547#hidraw7&1a2b3c4d&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}'
# `veltrix list` as it prints one receiver.
print -r -- "#!/bin/sh
[ \"\$1\" = list ] && printf 'Nick_00\\t%s\\n' '$path_listed'" > $work/veltrix
chmod +x $work/veltrix

zpty -b shell "PATH=$work:\$PATH zsh -f -i"
zpty -w shell "PS1='>'; fpath=($completions \$fpath); autoload -U compinit; compinit -u -D; bindkey -e"
# Keys typed ahead wait for the completion, which runs before the next key.
zpty -w -n shell $'veltrix --device \t'
# To the line's start, and print its words instead of running it.
zpty -w -n shell $'\x01print -r -- WORDS: \n'
zpty -w shell 'print -r -- DONE'
zpty -r shell shown $'*\nDONE*'
zpty -d shell
words=${${(M)${(f)shown}:#WORDS: *}%$'\r'}
expected="WORDS: veltrix --device $path_listed"
if [[ $words == $expected ]]; then
  print "ok zsh completes a device path as one word"
else
  print -r -- "FAILED zsh completion: the line read as [$words], want [$expected]"
  exit 1
fi
