#!/usr/bin/env bash
# The bash completion of hc08dl-cli, run on typed command lines in a folder of
# sample files: what it offers after each.
#   completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.s19 b.hex c.bin d.txt Fp4.SX
mkdir e

# shellcheck source=/dev/null
source "$completion"

failures=0
# offers "LINE" "EXPECTED": LINE is what was typed (a trailing blank starts a new
# word); EXPECTED the offers, sorted, separated by blanks.
offers()
{
    local line=$1 expected=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _hc08dl_cli 2>/dev/null
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line' offers '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

offers 'hc08dl-cli ' 'blank-check dump erase image program read run verify write'
offers 'hc08dl-cli b' 'blank-check'
offers 'hc08dl-cli --le' '--level'
offers 'hc08dl-cli -l n' 'none normal'
offers 'hc08dl-cli --s' '--security --security-from --skip-blank'
offers 'hc08dl-cli --no' '--no-verify'
offers 'hc08dl-cli --port /dev/ttyS0 -l all pro' 'program'
offers 'hc08dl-cli --offset 8000 r' 'read run'
offers 'hc08dl-cli run ' ''
offers 'hc08dl-cli program ' 'a.s19 b.hex c.bin e'
offers 'hc08dl-cli --no-verify program a.s19 ' ''
offers 'hc08dl-cli read ' 'a.s19 b.hex c.bin e'
offers 'hc08dl-cli image a.s19 ' 'a.s19 b.hex c.bin e'
offers 'hc08dl-cli --security-from ' 'a.s19 b.hex e'
offers 'hc08dl-cli -a ' 'Fp4.SX a.s19 e'
offers 'hc08dl-cli --security ' ''
offers 'hc08dl-cli --keep ' ''
offers 'hc08dl-cli --keep 9F00-9F0F pro' 'program'
offers 'hc08dl-cli --k' '--keep'
offers 'hc08dl-cli --reset d' 'dtr dtr-inverted'
offers 'hc08dl-cli --reset rts r' 'read run'
offers 'hc08dl-cli --m' '--milliseconds'
# The parts come from the program's own list.
hc08dl-cli()
{
    [[ $1 == --list-parts ]] && printf '%s\n' 'MC68HC908GP32 GP32 loader flash=8000-FDFF ram=0040-023F' \
        'MC68HC908XX99 XX99 rom flash=C000-FDFF ram=0040-013F'
}
offers 'hc08dl-cli --part ' 'GP32 MC68HC908GP32 MC68HC908XX99 XX99'
offers 'hc08dl-cli --part G' 'GP32'
offers 'hc08dl-cli --part gp32 e' 'erase'
unset -f hc08dl-cli
offers 'hc08dl-cli --d' '--divide'
offers 'hc08dl-cli --divide ' '1024 512'
offers 'hc08dl-cli --clock 8' '8M'
offers 'hc08dl-cli --clock 8M --divide 512 e' 'erase'

# The serial devices after -p, from a stand-in for /dev.
dev=$work/dev
mkdir -p "$dev/serial/by-id"
touch "$dev/ttyS0" "$dev/ttyS1" "$dev/ttyS2" "$dev/ttyUSB0" "$dev/ttyACM1" "$dev/null" \
    "$dev/serial/by-id/usb-FTDI_A50-if00-port0"
# Of the on-board ports only ttyS0 and ttyS2 have a UART (type 4, a 16550A);
# ttyS1 is a node the kernel found nothing for (type 0).
sys=$work/sys
for port in ttyS0:4 ttyS1:0 ttyS2:4; do
    mkdir -p "$sys/class/tty/${port%:*}"
    echo "${port#*:}" >"$sys/class/tty/${port%:*}/type"
done
export _HC08DL_CLI_DEV=$dev _HC08DL_CLI_SYS=$sys
offers 'hc08dl-cli -p ' "$dev/serial/by-id/usb-FTDI_A50-if00-port0 $dev/ttyACM1 $dev/ttyS0 $dev/ttyS2 $dev/ttyUSB0"
offers "hc08dl-cli --port $dev/ttyU" "$dev/ttyUSB0"
offers "hc08dl-cli --port $dev/ttyS" "$dev/ttyS0 $dev/ttyS2"
unset _HC08DL_CLI_DEV _HC08DL_CLI_SYS

# Every option of the command line is offered after a dash.
all=$(printf '%s\n' -p --port -a --algorithm -l --level -h --help -V --version --verify --no-verify \
    --offset --skip-blank --security --security-from --protocol --clock --divide --baud --verify-read --milliseconds \
    --list-ports --keep --reset --part --list-parts | sort | tr '\n' ' ')
offers 'hc08dl-cli -' "${all% }"

[[ $failures -eq 0 ]] && echo "all completions as expected"
exit $((failures > 0))
