# bash completion for veltrix: commands, options, and for --device the paths
# `veltrix list` prints and the hidraw nodes.
_veltrix() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} prefix=""
    COMPREPLY=()
    # --device=PATH: where "=" breaks words (COMP_WORDBREAKS) it is a word of
    # its own, and the path is completed after it; elsewhere the word is whole.
    if [[ $cur == = && $prev == --device ]]; then
        cur=""
    elif [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --device ]]; then
        prev=--device
    elif [[ $cur == --device=* ]]; then
        prev=--device prefix=--device= cur=${cur#--device=}
    fi
    if [[ $prev == --device ]]; then
        local name quoted
        while IFS= read -r name; do
            [[ -n $name ]] || continue
            printf -v quoted '%q' "$name"
            # Typed as the shell reads it (escaped) or as the path reads.
            [[ $quoted == "$cur"* || $name == "$cur"* ]] && COMPREPLY+=("$prefix$quoted")
        done < <(veltrix list 2> /dev/null | cut -f2; compgen -G '/dev/hidraw*')
        return
    fi
    local options='--device --all --wait --wait= --json --trace --emulate --help --version'
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
        return
    fi
    mapfile -t COMPREPLY < <(compgen -W "list devices status $options" -- "$cur")
}
complete -F _veltrix veltrix
