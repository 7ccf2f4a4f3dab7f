# bash completion for ciso. The commands and each command's options are read from the tool's own
# help ("ciso --help", "ciso COMMAND --help"), so that they stay what the installed tool takes.

_ciso_commands() {
    "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p'
}

_ciso_options() {
    # "  -o, --output SETUP.exe ..." gives -o and --output; "  --split SIZE ..." gives --split.
    "$1" "$2" --help 2>/dev/null | grep -oE '^  (-[a-zA-Z], )?--[a-z][a-z-]*' | tr -d ',' \
        | tr ' ' '\n' | grep -E '^-'
}

# The values an option's help lists as "a, b or c" ("--method METHOD  lzma, deflate or store").
_ciso_values() {
    "$1" "$2" --help 2>/dev/null | grep -E "^  (-[a-zA-Z], )?$3 [A-Z]" | head -n 1 \
        | sed -nE 's/^ +[^ ]+( [^ ]+)? +[A-Z][A-Za-z.|]* +([a-z0-9]+(, [a-z0-9]+)* or [a-z0-9]+).*/\2/p' \
        | sed 's/,//g; s/ or / /'
}

# Whether OPTION of COMMAND takes a value: its help line names one after the option.
_ciso_takes_value() {
    "$1" "$2" --help 2>/dev/null \
        | grep -qE "^  (-[a-zA-Z], )?$3 [A-Z]|^  $3, --[a-z-]+ [A-Z]"
}

_ciso() {
    local cur prev tool command i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    tool=${COMP_WORDS[0]}
    command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_ciso_commands "$tool")" -- "$cur"))
        fi
        return
    fi
    if [[ $prev == -* ]] && _ciso_takes_value "$tool" "$command" "$prev"; then
        local values
        values=$(_ciso_values "$tool" "$command" "$prev")
        if [[ -n $values ]]; then
            COMPREPLY=($(compgen -W "$values" -- "$cur"))
            return
        fi
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_ciso_options "$tool" "$command")" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}

complete -F _ciso ciso
