# bash completion for corvale: its commands, their options, and the ids of the history's entries.
_corvale() {
    local current=${COMP_WORDS[COMP_CWORD]} command=${COMP_WORDS[1]}
    local commands="list get copy paste add delete clear search menu history preferences"
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$current"))
        return
    fi
    case "${COMP_WORDS[COMP_CWORD - 1]}" in
        --type)
            COMPREPLY=($(compgen -W "text/plain text/html text/rtf image/png text/uri-list" -- "$current"))
            return
            ;;
        --limit) return ;;
    esac
    case "$command" in
        list) COMPREPLY=($(compgen -W "--json --limit --help" -- "$current")) ;;
        add) COMPREPLY=($(compgen -W "--type --help" -- "$current")) ;;
        get | copy | paste | delete)
            local options="--help"
            [[ $command == get ]] && options="--type --help"
            COMPREPLY=($(compgen -W "$options $(corvale list 2>/dev/null | cut -f1)" -- "$current"))
            ;;
        *) COMPREPLY=($(compgen -W "--help" -- "$current")) ;;
    esac
}
complete -F _corvale corvale
