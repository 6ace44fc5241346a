# Bash completion for hc08dl-cli: its commands, the options its --help lists,
# the values of --level, serial devices for --port, the parts that the
# program itself lists for --part, and file names where a
# command or an option takes a file. Installed as
# share/bash-completion/completions/hc08dl-cli.

_hc08dl_cli_files()
{
    # $1: a glob of extensions, e.g. '@(s19|srec|mot|hex|ihx|bin)'; folders always.
    compopt -o filenames 2>/dev/null
    local IFS=$'\n' extglob
    extglob=$(shopt -p extglob)
    shopt -s extglob
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X "!*.$1" -- "$cur"))
    eval "$extglob"
}

# The serial devices that exist, one a line. /dev holds a node for every
# on-board port the kernel could drive (ttyS0-ttyS31), most with no UART
# behind it: those the kernel found none for have type 0 in sysfs.
# _HC08DL_CLI_DEV and _HC08DL_CLI_SYS stand for /dev and /sys in the tests.
_hc08dl_cli_ports()
{
    local dev=${_HC08DL_CLI_DEV:-/dev} sys=${_HC08DL_CLI_SYS:-/sys} port type
    for port in "$dev"/ttyS*; do
        [[ -e $port ]] || continue
        type=$(cat "$sys/class/tty/${port##*/}/type" 2>/dev/null)
        [[ $type == 0 ]] || printf '%s\n' "$port"
    done
    ls -d "$dev"/ttyUSB* "$dev"/ttyACM* "$dev"/serial/by-id/* 2>/dev/null
}

_hc08dl_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands='program verify erase read dump write image blank-check run'
    local options='-p --port -a --algorithm -l --level -h --help -V --version
        --verify --no-verify --offset --skip-blank --security --security-from
        --protocol --clock --divide --baud --verify-read --milliseconds --list-ports --keep --reset
        --part --list-parts'
    local inputs='@(s19|S19|srec|SREC|mot|MOT|hex|HEX|ihx|IHX|bin|BIN)'
    local records='@(s19|S19|srec|SREC|mot|MOT|hex|HEX|ihx|IHX)'
    COMPREPLY=()

    # The value of the option before the cursor.
    case $prev in
    -p | --port)
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$(_hc08dl_cli_ports)" -- "$cur"))
        return
        ;;
    -a | --algorithm)
        _hc08dl_cli_files '@(SX|sx|s19|S19)'
        return
        ;;
    -l | --level)
        COMPREPLY=($(compgen -W 'none normal all' -- "$cur"))
        return
        ;;
    --part)
        # The name and the short name of each line of --list-parts.
        COMPREPLY=($(compgen -W "$("${COMP_WORDS[0]}" --list-parts 2>/dev/null | cut -d ' ' -f 1-2)" -- "$cur"))
        return
        ;;
    --security-from)
        _hc08dl_cli_files "$records"
        return
        ;;
    --protocol)
        COMPREPLY=($(compgen -W 'checked classic' -- "$cur"))
        return
        ;;
    --baud)
        COMPREPLY=($(compgen -W '57600 38400 9600' -- "$cur"))
        return
        ;;
    --clock)
        COMPREPLY=($(compgen -W '4.9152M 7.3728M 8M 2M 4M 16M' -- "$cur"))
        return
        ;;
    --divide)
        COMPREPLY=($(compgen -W '512 1024' -- "$cur"))
        return
        ;;
    --reset)
        COMPREPLY=($(compgen -W 'dtr rts dtr-inverted rts-inverted' -- "$cur"))
        return
        ;;
    --offset | --security | --keep)
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The command is the first word that is neither an option nor an option's value.
    local i command='' arguments=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -p | --port | -a | --algorithm | -l | --level | --part | --offset | --security | --security-from | --protocol | --clock | --divide | --baud | --keep | --reset)
            ((i++))
            ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=${COMP_WORDS[i]}
            else
                ((arguments++))
            fi
            ;;
        esac
    done

    case $command in
    '')
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        ;;
    program | verify | read)
        ((arguments == 0)) && _hc08dl_cli_files "$inputs"
        ;;
    image)
        ((arguments < 2)) && _hc08dl_cli_files "$inputs"
        ;;
    esac
    return 0
}

complete -F _hc08dl_cli hc08dl-cli
