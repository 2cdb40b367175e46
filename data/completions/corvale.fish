# fish completion for corvale: its commands, their options, and the ids of the history's entries.
set -l commands list get copy paste add delete clear search menu history preferences

function __corvale_entries
    corvale list 2>/dev/null | string replace -r '^([^\t]*)\t[^\t]*\t(.*)$' '$1\t$2'
end

complete -c corvale -f
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Show the help'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -s v -l version -d 'Show the version'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a list -d 'Print the history, newest first'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a get -d "Write an entry's data to standard output"
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a copy -d 'Put an entry back on the clipboard'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a paste -d 'Put an entry back and paste it'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a add -d 'Put standard input on the clipboard'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a delete -d 'Remove entries from the history'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a clear -d 'Remove every entry from the history'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a search -d 'Print the entries whose text contains the words'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a menu -d 'Open the history as a menu at the pointer'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a history -d 'Open the history window'
complete -c corvale -n "not __fish_seen_subcommand_from $commands" -a preferences -d 'Open the preferences'
complete -c corvale -n "__fish_seen_subcommand_from list" -l json -d 'Print one JSON array'
complete -c corvale -n "__fish_seen_subcommand_from list" -l limit -x -d 'Print only the newest entries'
complete -c corvale -n "__fish_seen_subcommand_from get add" -l type -x -a 'text/plain text/html text/rtf image/png text/uri-list' -d 'The type of data'
complete -c corvale -n "__fish_seen_subcommand_from get copy paste delete" -a '(__corvale_entries)'
