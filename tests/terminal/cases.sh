#!/usr/bin/env bash
# One terminal test case: runs Folio in a detached tmux server of its own,
# sends keys, reads the screen back and checks what a person would see.
# Usage: cases.sh CASE FOLIO_BINARY FIRSTPAGE_BINARY [BIND_BINARY]
set -uo pipefail
case_name=$1 folio=$2 firstpage=$3 bind=${4:-}
export LANG=C.UTF-8 LC_ALL=C.UTF-8

if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is missing: install the Debian package tmux" >&2
    exit 1
fi

# Each start gets a tmux server of its own: a server told to end goes on
# a moment longer, and a new one started on its socket could meet it.
sock_base="folio-test-$$-$case_name" starts=0
sock="$sock_base-0" servers=("$sock_base-0")
tm() { tmux -L "$sock" "$@"; }
cleanup() {
    local s
    for s in "${servers[@]}"; do tmux -L "$s" kill-server >/dev/null 2>&1 || true; done
}
trap cleanup EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- screen ---" >&2
    screen >&2 || true
    exit 1
}

# Starts Folio in a pane of COLS x ROWS. The pane's shell writes a line
# first, and after Folio its exit code and whether the terminal modes are
# as they were; then it waits, so that the shell screen can be read.
start() {  # cols rows [VAR=value ...] -- [arguments]
    local cols=$1 rows=$2; shift 2
    local envs="" args=""
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do envs+=" $1"; shift; done
    [ $# -gt 0 ] && shift
    args="$*"
    starts=$((starts + 1))
    sock="$sock_base-$starts"
    servers+=("$sock")
    local cmd="unset FOLIO_ADAPTER FOLIO_ROWS FOLIO_PRINTER NO_COLOR; echo shell-before-folio; before=\$(stty -g);"
    cmd+=" env$envs \"\$FOLIO\" $args & pid=\$!; echo \$pid > \"\$PIDFILE\"; wait \$pid; code=\$?;"
    cmd+=" if [ \"\$(stty -g)\" = \"\$before\" ]; then tty=restored; else tty=changed; fi;"
    cmd+=" echo \"folio-exit=\$code tty=\$tty\"; exec sleep 600"
    pidfile=$(mktemp)
    tm -f /dev/null start-server \; set-option -g default-terminal tmux-256color \; set-option -g status off \; \
        new-session -d -x "$cols" -y "$rows" -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e FOLIO="$folio" \
        -e PIDFILE="$pidfile" "$cmd" || fail "tmux did not start"
}

screen() { tm capture-pane -p; }
colours() { tm capture-pane -p -e; }
row() { screen | sed -n "${1}p"; }
keys() { tm send-keys "$@"; }

# Waits up to 10 seconds for a condition (a command) to hold.
until_true() {
    local i
    for i in $(seq 200); do
        if "$@"; then return 0; fi
        sleep 0.05
    done
    return 1
}
# Matched on the whole capture: grep -q leaving a pipe early could kill the
# writer, and pipefail would turn that into a false "not shown".
shows() { grep -qF -- "$1" <<<"$(screen)"; }
wait_for() { until_true shows "$1" || fail "\"$1\" never appeared"; }
row_is() { [ "$(row "$1")" = "$2" ]; }
screen_is() { [ "$(screen)" = "$1" ]; }
exited() { shows "folio-exit="; }

# Folio takes a key that does nothing in no time; this is how long a screen
# that should not change is watched.
settle() { sleep 0.4; }

# The status row's last word: the number of the line on the bottom row.
line_no() { row "$1" | awk '{print $NF}'; }

# Waits for the first page: the status row has its position mark.
wait_ready() { until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n '${1:-25}p' | grep -qE '(More\\.\\.|End) '" ||
    fail "no status row on row ${1:-25}"; }

expected_first_page() {
    # The script host's first page, code page 437 bytes, as the terminal
    # shows them: the arrows of the key bar and no trailing blanks.
    "$firstpage" | iconv -f CP437 -t UTF-8 | sed -e 's/\x18/↑/g' -e 's/\x19/↓/g' -e 's/ *$//'
}

# True when the row of the coloured capture shows SGR foreground fg and
# background bg (tmux writes them as one sequence or two).
has_colours() {  # row fg bg
    local line
    line=$(colours | sed -n "${1}p")
    grep -qE $'\e'"\[($2;$3|$3;$2)m|"$'\e'"\[$2m"$'\e'"\[$3m|"$'\e'"\[$3m"$'\e'"\[$2m" <<<"$line"
}

case $case_name in
first_page)
    start 80 25
    wait_ready
    expected=$(expected_first_page | sed -n '1,25p')
    until_true screen_is "$expected" || {
        diff <(echo "$expected") <(screen) >&2
        fail "the first page differs from the reader's own"
    }
    [ -n "$(row 1)" ] || fail "no title row"
    ;;

navigation)
    start 80 25
    wait_ready
    first=$(screen)
    status=$(row 25)
    case $status in *More..*) ;; *) fail "the built-in manuscript fits one page; nothing to move through" ;; esac
    bottom=$(row 24)
    keys PageDown
    until_true row_is 2 "$bottom" || fail "PgDn: the old bottom line is not the new top line"
    [ "$(line_no 25)" = 45 ] || fail "PgDn: the position is not 45"
    paged=$(screen)
    third=$(row 3)
    keys Down
    until_true row_is 2 "$third" || fail "Down: the view did not move up one line"
    [ "$(line_no 25)" = 46 ] || fail "Down: the position is not 46"
    keys Up
    until_true screen_is "$paged" || fail "Up: the view is not the one before Down"
    keys End
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ End '" || fail "End: no End mark"
    last=$(line_no 25)
    keys Down
    settle
    [ "$(line_no 25)" = "$last" ] || fail "Down on the last page moved"
    keys Home
    until_true screen_is "$first" || fail "Home: not the first page"
    keys Up
    settle
    screen_is "$first" || fail "Up on the first page changed the screen"
    ;;

help_box)
    start 80 25
    wait_ready
    first=$(screen)
    keys F1
    wait_for "- Help -"
    wait_for "Press any key to exit help"
    [ "$(row 25)" = "$(echo "$first" | sed -n 25p)" ] || fail "the help box touched the status row"
    keys x
    until_true screen_is "$first" || fail "the view did not come back after a key"
    ;;

esc_restores)
    start 80 25
    wait_ready
    keys Escape
    until_true exited || fail "Esc did not end the program"
    expected=$'shell-before-folio\nfolio-exit=0 tty=restored'
    until_true screen_is "$expected" || fail "the shell screen is not as it was"
    ;;

colour_rejected)
    start 80 25 -- 19
    until_true exited || fail "folio 19 did not end"
    expected=$'shell-before-folio\n\nValid colours 0..18\nfolio-exit=0 tty=restored'
    screen_is "$expected" || fail "not an empty line and the message on standard output"
    ;;

fifty_rows)
    start 80 50
    wait_ready 50
    [ "$(line_no 50)" = 48 ] || fail "the view of a 50-row terminal is not 48 lines"
    expected=$(expected_first_page | sed -n '1p')
    [ "$(row 1)" = "$expected" ] || fail "no title row on row 1"
    [ "$(screen | sed -n '2,24p')" = "$(expected_first_page | sed -n '2,24p')" ] ||
        fail "the view does not start with the first page"
    keys PageDown
    until_true sh -c "[ \"\$(tmux -L '$sock' capture-pane -p | sed -n 50p | awk '{print \$NF}')\" = 95 ]" ||
        fail "PgDn on 50 rows did not move on by 47 lines"
    ;;

adapter_mda | adapter_cga)
    adapter=${case_name#adapter_}
    start 80 30 FOLIO_ADAPTER="$adapter"
    wait_ready 25
    [ "$(line_no 25)" = 23 ] || fail "$adapter: not 25 rows"
    for r in 26 27 28 29 30; do [ -z "$(row $r)" ] || fail "$adapter: row $r is used"; done
    if [ "$adapter" = mda ]; then
        # The monochrome scheme: the title row in reverse video.
        has_colours 1 30 47 || fail "mda: the title row is not black on light grey"
    else
        has_colours 1 30 41 || fail "cga: the title row is not black on red"
    fi
    keys Escape
    until_true exited || fail "$adapter: Esc did not end the program"
    ;;

no_color)
    # NO_COLOR: the monochrome adapter's looks (reverse video, bright as
    # bold, underline) in the terminal's own colours, not one colour code
    # sent; FOLIO_ADAPTER set wins.
    start 80 30 NO_COLOR=1
    wait_ready 25
    [ "$(line_no 25)" = 23 ] || fail "NO_COLOR: not the monochrome adapter's 25 rows"
    grep -qE $'\e'"\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7])(;[0-9;]*)?m" <<<"$(colours)" &&
        fail "NO_COLOR: a colour code was sent: $(colours | grep -m1 -oE $'\e'"\[[0-9;]*(3[0-8]|4[0-8]|9[0-7])[0-9;]*m" | cat -v)"
    grep -qE $'\e'"\[([0-9;]*;)?7(;[0-9;]*)?m" <<<"$(colours | sed -n 1p)" || fail "NO_COLOR: the title row is not reverse video"
    grep -qE $'\e'"\[([0-9;]*;)?1(;[0-9;]*)?m" <<<"$(colours | sed -n '2,24p')" || fail "NO_COLOR: no bright text shows bold"
    keys Escape
    until_true exited || fail "NO_COLOR: Esc did not end the program"
    start 80 30 NO_COLOR=1 FOLIO_ADAPTER=vga
    wait_ready 30
    has_colours 1 30 41 || fail "FOLIO_ADAPTER=vga did not win over NO_COLOR: the title row is not black on red"
    ;;

help_and_version)
    # The two words the terminal reader answers itself; anything else is
    # the reader's (a colour number, or its message).
"$folio" --version | sed -n 1p | grep -qE '^folio [0-9]+\.[0-9]+\.[0-9]+$' || fail "folio --version: $("$folio" --version 2>&1)"
    "$folio" --version | grep -qx "SPDX-License-Identifier: MIT" || fail "folio --version names no licence"
    "$folio" --help | grep -q "^usage: folio \[COLOUR\]" || fail "folio --help gives no usage"
    "$folio" --help | grep -q "NO_COLOR" || fail "folio --help names no NO_COLOR"
    for word in -h -V --HELP --help=1 --versions; do
        [ "$("$folio" "$word" </dev/null)" = $'\nValid colours 0..18' ] || fail "folio $word is not the reader's colour message"
    done
    start 80 25 -- --help 7
    wait_ready
    keys Escape
    until_true exited || fail "folio --help 7 is not the reader, which ignores two parameters"
    ;;

unknown_term)
    # A terminal type that is not known: its name and what to try.
    start 80 25 TERM=foo-nowhere
    until_true exited || fail "an unknown TERM did not end the program"
    [ "$(row 2)" = "folio: TERM 'foo-nowhere' is not known here; try TERM=xterm-256color" ] || fail "not the line for TERM"
    [ "$(row 3)" = "folio-exit=1 tty=restored" ] || fail "not exit code 1"
    ;;

scheme_colours)
    # Scheme 15: white on light blue text, yellow on light blue emphasis,
    # black on light grey bars; bright backgrounds, not blinking.
    start 80 25 -- 15
    wait_ready
    has_colours 1 30 47 || fail "the title row is not black on light grey"
    has_colours 25 30 47 || fail "the key bar is not black on light grey"
    # Rows end in an erase in the view's background, which tmux's capture
    # leaves out, colour and all: the background is looked for on row 3,
    # under its text.
    grep -qE $'\e'"\[(104|[0-9;]*;104)m" <<<"$(colours | sed -n 3p)" || fail "the view is not light blue"
    grep -qE $'\e'"\[97m" <<<"$(colours | sed -n 3p)" || fail "the text is not white"
    grep -qE $'\e'"\[93m" <<<"$(colours | sed -n 3p)" || fail "the emphasis is not yellow"
    # Every background in the view is light blue: the emphasis keeps it.
    backgrounds=$(colours | sed -n '2,24p' | grep -oE $'\e'"\[[0-9;]*m" | tr '[;m' '\n\n\n' | grep -xE '4[0-9]|10[0-7]' | sort -u)
    [ "$backgrounds" = 104 ] || fail "backgrounds in the view other than light blue: $backgrounds"
    grep -q $'\e\\[5m' <<<"$(colours)" && fail "something blinks"
    true
    ;;

eight_colours)
    # A terminal of eight colours: bright foregrounds bold, bright
    # backgrounds at their base colour (scheme 15: white on light blue).
    start 80 25 TERM=screen -- 15
    wait_ready
    has_colours 1 30 47 || fail "the title row is not black on light grey"
    grep -q $'\e\\[1m' <<<"$(colours | sed -n 3p)" || fail "the bright text is not bold"
    grep -qE $'\e'"\[(44|[0-9;]*;44)m" <<<"$(colours | sed -n 3p)" || fail "the view is not blue"
    grep -qE $'\e'"\[37m" <<<"$(colours | sed -n 3p)" || fail "the text is not grey"
    ;;

cursor)
    # The cursor shows exactly while the input field is open, where it types.
    start 80 25
    wait_ready
    [ "$(tm display -p '#{cursor_flag}')" = 0 ] || fail "the cursor shows while reading"
    keys f
    wait_for "Find:"
    until_true sh -c "[ \"\$(tmux -L '$sock' display -p '#{cursor_flag} #{cursor_x} #{cursor_y}')\" = '1 6 24' ]" ||
        fail "the cursor is not in the find field: $(tm display -p '#{cursor_flag} #{cursor_x} #{cursor_y}')"
    keys a b
    until_true sh -c "[ \"\$(tmux -L '$sock' display -p '#{cursor_x}')\" = 8 ]" || fail "the cursor did not follow the typing"
    keys Escape
    until_true sh -c "[ \"\$(tmux -L '$sock' display -p '#{cursor_flag}')\" = 0 ]" || fail "the cursor stayed after the field"
    ;;

crash_restores)
    start 80 25
    wait_ready
    kill -SEGV "$(cat "$pidfile")"
    until_true exited || fail "the crash did not end the program"
    # The shell reports the crash on its own line before ours.
    shows "folio-exit=139 tty=restored" || fail "the terminal was not restored after a crash"
    [ "$(row 1)" = "shell-before-folio" ] || fail "the shell screen is not back"
    shows "More.." && fail "the reader's screen is still there"
    true
    ;;

ctrl_z_suspends)
    # An interactive shell with job control: Ctrl+Z gives it the terminal
    # back in its own modes, fg brings the same screen back.
    tm -f /dev/null start-server \; set-option -g default-terminal tmux-256color \; set-option -g status off \; \
        new-session -d -x 80 -y 25 -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 \
        "unset FOLIO_ADAPTER FOLIO_ROWS FOLIO_PRINTER NO_COLOR; exec env PS1='shell\$ ' bash --norc --noprofile -i" ||
        fail "tmux did not start"
    modes=$(mktemp)
    wait_for 'shell$'
    keys "stty -g > '$modes'; '$folio'" Enter
    wait_ready
    keys PageDown
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q ' 45\$'" || fail "PgDn did not move"
    paged=$(screen)
    keys C-z
    wait_for "Stopped"
    keys "[ \"\$(stty -g)\" = \"\$(cat '$modes')\" ] && echo modes-as-''before" Enter
    wait_for "modes-as-before"
    keys "fg" Enter
    until_true screen_is "$paged" || fail "the screen did not come back after fg"
    keys Escape
    wait_for 'shell$'
    rm -f "$modes"
    ;;

stops_and_continues)
    # Stopped by a signal it does not see (SIGSTOP, or SIGTTIN and SIGTTOU
    # sent to it), the reader is continued by fg after the shell has put its
    # own modes back: it takes its raw modes again and redraws, so keys work
    # at once and none is echoed.
    tm -f /dev/null start-server \; set-option -g default-terminal tmux-256color \; set-option -g status off \; \
        new-session -d -x 80 -y 25 -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 \
        "unset FOLIO_ADAPTER FOLIO_ROWS FOLIO_PRINTER; exec env PS1='shell\$ ' bash --norc --noprofile -i" ||
        fail "tmux did not start"
    modes=$(mktemp) pidfile=$(mktemp)
    wait_for 'shell$'
    keys "stty -g > '$modes'; sh -c 'echo \$\$ > $pidfile; exec \"\$0\"' '$folio'" Enter
    wait_ready
    keys PageDown
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q ' 45\$'" || fail "PgDn did not move"
    paged=$(screen)
    pid=$(cat "$pidfile")
    for sig in STOP TTIN TTOU; do
        kill -"$sig" "$pid"
        until_true sh -c "ps -o stat= -p $pid | grep -q T" || fail "SIG$sig did not stop the reader"
        # The shell's prompt after its note of the stop (which the shell
        # may write in the reader's modes, so the note itself is not read).
        wait_for 'shell$'
        keys "clear; fg" Enter
        until_true screen_is "$paged" || fail "SIG$sig: the screen did not come back after fg"
        keys Down
        until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q ' 46\$'" ||
            fail "SIG$sig: Down after fg did not move the view"
        shows '^[' && fail "SIG$sig: a key was echoed"
        keys Up
        until_true screen_is "$paged" || fail "SIG$sig: Up did not bring the page back"
    done
    keys Escape
    wait_for 'shell$'
    keys "[ \"\$(stty -g)\" = \"\$(cat '$modes')\" ] && echo modes-as-''before" Enter
    wait_for "modes-as-before"
    rm -f "$modes" "$pidfile"
    ;;

bell_without_printer)
    # No FOLIO_PRINTER: LPT1 is not ready, said with a bell.
    start 80 25
    wait_ready
    [ "$(tm display -p '#{window_bell_flag}')" = 0 ] || fail "a bell before anything happened"
    keys p p s
    wait_for "PRINTER NOT READY"
    [ "$(tm display -p '#{window_bell_flag}')" = 1 ] || fail "the bell did not reach the terminal"
    ;;

printer_file)
    # FOLIO_PRINTER as a file: a job of the whole manuscript lands in it,
    # and a second job is added after the first.
    out=$(mktemp)
    rm -f "$out"
    start 80 25 FOLIO_PRINTER="$out"
    wait_ready
    for job in 1 2; do
        keys p p w Enter n n
        until_true sh -c "[ \"\$(grep -c 'Welcome: what Folio is' '$out')\" = $job ] &&
            tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ More'" ||
            fail "job $job did not end with $job copies in the file"
    done
    rm -f "$out"
    ;;

printer_command)
    # FOLIO_PRINTER as a command: the job goes to its standard input.
    out=$(mktemp)
    start 80 25 "FOLIO_PRINTER='|cat >$out'"
    wait_ready
    keys p p s n
    until_true sh -c "grep -q 'Welcome: what Folio is' '$out' &&
        tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ More'" ||
        fail "the lines in view did not reach the command"
    grep -q $'\eC' "$out" || fail "no page length command at the start of the job"
    rm -f "$out"
    ;;

empty_root)
    # A bound reader alone in an empty root directory: no C library, no
    # terminfo database, no /dev, /proc or /tmp. It pages and ends with
    # the terminal restored, on its built-in description of tmux-256color.
    [ -x "$bind" ] || { echo "empty_root: no folio-bind given" >&2; exit 1; }
    root=$(mktemp -d) src=$(mktemp)
    runner=$(mktemp)
    trap 'cleanup; rm -rf "$root" "$src" "$runner"' EXIT
    { echo "%title Alone"; for i in $(seq 60); do echo "Line $i"; done; } >"$src"
    "$bind" --reader "$folio" "$src" -o "$root/folio" || fail "folio-bind failed"
    [ "$(ls -A "$root")" = folio ] || fail "the root holds more than the reader"
    if [ "$(chroot "$root" /folio 19 2>/dev/null)" = $'\nValid colours 0..18' ]; then
        echo "exec chroot '$root' /folio \"\$@\"" >"$runner"
    elif [ "$(unshare --map-root-user --root="$root" /folio 19 2>/dev/null)" = $'\nValid colours 0..18' ]; then
        echo "exec unshare --map-root-user --root='$root' /folio \"\$@\"" >"$runner"
    else
        echo "SKIP ($case_name): neither chroot nor unshare --root may be used here (needs root or user namespaces)"
        exit 77
    fi
    chmod +x "$runner"
    folio=$runner
    start 80 25
    wait_ready
    [ "$(row 2)" = "Line 1" ] || fail "not the bound manuscript's first line"
    keys PageDown
    until_true row_is 2 "Line 23" || fail "PgDn did not page"
    [ "$(line_no 25)" = 45 ] || fail "PgDn: the position is not 45"
    keys End
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ End '" || fail "End: no End mark"
    keys Escape
    until_true exited || fail "Esc did not end the program"
    until_true screen_is $'shell-before-folio\nfolio-exit=0 tty=restored' || fail "the shell screen is not as it was"
    ;;

printer_fifo)
    # FOLIO_PRINTER as a FIFO: without a reader the printer is not ready,
    # at once, and the reader stays in the user's hands; with a reader the
    # job reaches it.
    fifo=$(mktemp -u) out=$(mktemp)
    mkfifo "$fifo"
    start 80 25 FOLIO_PRINTER="$fifo"
    wait_ready
    keys p p s
    wait_for "Epson"
    keys n
    wait_for "PRINTER NOT READY"
    cat "$fifo" >"$out" &
    reader=$!
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ More'" || fail "the message did not end"
    keys p p s n
    until_true grep -q 'Welcome: what Folio is' "$out" || fail "the job did not reach the FIFO's reader"
    wait "$reader"
    keys Escape
    until_true exited || fail "Esc did not end the program"
    rm -f "$fifo" "$out"
    ;;

printer_slow_command)
    # A printer command that takes its time: Esc ends the wait for it and
    # the reader goes on; one that fails after it was left is reported by
    # the next job; Ctrl+C in such a wait ends Folio at once.
    start 80 25 "FOLIO_PRINTER='|cat >/dev/null; sleep 2; exit 3'"
    wait_ready
    keys p p s n
    wait_for "PRINTING (press Esc to cancel)"
    keys Escape
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ More'" ||
        fail "Esc did not end the wait for the command"
    sleep 2.5
    keys p p s
    wait_for "PRINTER NOT READY"
    tm kill-server
    start 80 25 "FOLIO_PRINTER='|sleep 30'"
    wait_ready
    keys p p s n
    wait_for "PRINTING (press Esc to cancel)"
    keys C-c
    until_true exited || fail "Ctrl+C did not end the program while it waited for the command"
    row 2 | grep -q "folio-exit=255 tty=restored" || fail "not the break's exit code with the terminal restored"
    ;;

ctrl_c_during_message)
    # A two-second message does not hold Ctrl+C back.
    start 80 25
    wait_ready
    keys f
    wait_for "Find:"
    keys "qqzzxx" Enter
    wait_for "NOT FOUND"
    t0=$(date +%s%N)
    keys C-c
    until_true exited || fail "Ctrl+C did not end the program"
    ms=$(( ($(date +%s%N) - t0) / 1000000 ))
    [ "$ms" -lt 1500 ] || fail "Ctrl+C waited for the message to end (${ms} ms)"
    row 2 | grep -q "folio-exit=255 tty=restored" || fail "not the break's exit code with the terminal restored"
    ;;

signals_restore)
    # Every signal whose default ends the program ends it with the terminal
    # restored; SIGPIPE only fails a write, and the reader goes on.
    for sig in USR1 USR2 ALRM VTALRM PROF XCPU PWR RTMIN+2 RTMAX; do
        start 80 25
        wait_ready
        kill -"$sig" "$(cat "$pidfile")"
        until_true exited || fail "SIG$sig did not end the program"
        code=$(( 128 + $(kill -l "$sig") ))
        # The shell reports the signal on its own line before ours.
        shows "folio-exit=$code tty=restored" || fail "SIG$sig: not exit $code with the terminal restored"
        shows "More.." && fail "SIG$sig: the reader's screen is still there"
        [ "$(row 1)" = "shell-before-folio" ] || fail "SIG$sig: the shell screen is not back"
        tm kill-server
    done
    start 80 25
    wait_ready
    first=$(screen)
    kill -PIPE "$(cat "$pidfile")"
    settle
    screen_is "$first" || fail "SIGPIPE changed the screen"
    keys Escape
    until_true exited || fail "Esc did not end the program after SIGPIPE"
    row 2 | grep -q "folio-exit=0 tty=restored" || fail "the terminal was not restored after SIGPIPE"
    ;;

runaway_ends)
    # A reader whose manuscript block is damaged (its length 0) loops in a
    # search without coming back to the PC; SIGTERM and a closed terminal
    # end it all the same, SIGTERM with the terminal restored.
    damaged=$(mktemp)
    cp "$folio" "$damaged"
    chmod +x "$damaged"
    off=$(readelf -SW "$damaged" | awk '$2 == ".folio.manuscript" {print $5}')
    [ -n "$off" ] || fail "the reader has no manuscript section"
    printf '\0\0' | dd of="$damaged" bs=1 seek=$((0x$off + 16)) conv=notrunc 2>/dev/null
    reader=$folio folio=$damaged
    cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
    looping() {  # pid: the search runs on without waiting
        local before; before=$(cpu "$1")
        sleep 0.3
        [ $(( $(cpu "$1") - before )) -gt 3 ]
    }
    for how in term hangup; do
        start 80 25
        wait_ready
        pid=$(cat "$pidfile")
        keys f
        wait_for "Find:"
        keys q q z z Enter
        looping "$pid" || fail "the damaged reader did not loop in its search"
        if [ $how = term ]; then
            kill -TERM "$pid"
            until_true exited || { kill -KILL "$pid"; fail "SIGTERM did not end the looping reader"; }
            shows "folio-exit=143 tty=restored" || fail "the terminal was not restored after SIGTERM in the loop"
            tm kill-server
        else
            tm kill-server
            gone() { local state; state=$(ps -o stat= -p "$pid" 2>/dev/null); [ -z "$state" ] || [ "${state#Z}" != "$state" ]; }
            until_true gone || { kill -KILL "$pid"; fail "the looping reader outlived its terminal"; }
        fi
    done
    folio=$reader
    rm -f "$damaged"
    ;;

paste_and_wheel)
    # Keys that come all at once reach the reader all: a paste of 30
    # characters into the find field stops only at its 28, and a wheel
    # burst of 20 steps (the terminal's Down, 20 times in one go) scrolls
    # 20 lines; but the help box takes every key of a burst.
    start 80 25
    wait_ready
    first=$(screen)
    tm set-buffer -b wheel "$(printf '\033[B%.0s' $(seq 20))"
    keys F1
    wait_for "- Help -"
    tm paste-buffer -b wheel
    until_true screen_is "$first" || fail "the help box did not close"
    settle
    screen_is "$first" || fail "keys typed ahead at the help box reached the view: $(line_no 25)"
    keys f
    wait_for "Find:"
    tm set-buffer -b paste "abcdefghijklmnopqrstuvwxyz0123"
    tm paste-buffer -b paste
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^Find: abcdefghijklmnopqrstuvwxyz01 '" ||
        fail "the paste did not fill the field to its 28 characters: $(row 25)"
    keys Escape
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ More'" || fail "Esc did not close the field"
    tm paste-buffer -b wheel
    until_true sh -c "[ \"\$(tmux -L '$sock' capture-pane -p | sed -n 25p | awk '{print \$NF}')\" = 43 ]" ||
        fail "20 steps of the wheel did not scroll 20 lines: $(line_no 25)"
    settle
    [ "$(line_no 25)" = 43 ] || fail "the wheel scrolled on past 20 lines"
    ;;

alt_digits_and_ctrl_pgup)
    start 80 25
    wait_ready
    first=$(screen)
    keys M-2
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 2p | grep -q '^2 '" || fail "Alt+2 did not open section 2"
    keys M-0
    until_true screen_is "$first" || fail "Alt+0 did not bring back the contents"
    keys PageDown
    until_true sh -c "! tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q ' 23\$'" || fail "PgDn did not move"
    keys C-PageUp
    until_true screen_is "$first" || fail "Ctrl+PgUp did not go to the first page"
    keys C-PageDown
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ End '" || fail "Ctrl+PgDn did not go to the end"
    ;;

too_small)
    start 79 24
    until_true exited || fail "folio did not end in a terminal of 79 x 24"
    [ "$(row 1)" = "shell-before-folio" ] || fail "the shell screen changed"
    row 2 | grep -q "at least 80 x 25" || fail "no line saying the size needed"
    [ "$(row 3)" = "folio-exit=1 tty=restored" ] || fail "not exit code 1 with the terminal untouched"
    [ -z "$(row 4)" ] || fail "more than one line of message"
    ;;

shrink_and_grow)
    start 80 25
    wait_ready
    first=$(screen)
    tm resize-window -x 70 -y 20
    wait_for "at least 80 x 25"
    tm resize-window -x 80 -y 25
    until_true screen_is "$first" || fail "the screen did not come back when the terminal grew"
    [ "$(line_no 25)" = 23 ] || fail "the reader's rows changed"
    ;;

ctrl_c_restores)
    start 80 25
    wait_ready
    keys C-c
    until_true exited || fail "Ctrl+C did not end the program"
    row 2 | grep -q "folio-exit=255 tty=restored" || fail "not the break's exit code with the terminal restored"
    [ "$(row 1)" = "shell-before-folio" ] || fail "the shell screen is not back"
    ;;

sigterm_restores)
    start 80 25
    wait_ready
    kill -TERM "$(cat "$pidfile")"
    until_true exited || fail "SIGTERM did not end the program"
    row 2 | grep -q "folio-exit=143 tty=restored" || fail "the terminal was not restored after SIGTERM"
    ;;

terminal_closed)
    # The terminal goes away under the reader: it ends instead of spinning.
    start 80 25
    wait_ready
    pid=$(cat "$pidfile")
    tm kill-server
    gone() { local state; state=$(ps -o stat= -p "$pid" 2>/dev/null); [ -z "$state" ] || [ "${state#Z}" != "$state" ]; }
    until_true gone || { echo "FAIL ($case_name): still running after its terminal closed" >&2; kill "$pid"; exit 1; }
    ;;

run_preview | run_signal | run_error)
    # folio-bind --run: the source in a reader made for the run, in this
    # terminal, gone with it however it ends; a bad source runs nothing.
    work=$(mktemp -d)
    mkdir "$work/tmp"
    printf '%%print Preview of a draft\n{b}Draft{/b} text, not yet bound.\n' >"$work/draft.folio"
    printf '%%print Bad draft\n{->nowhere}\n' >"$work/bad.folio"
    folio=$(dirname "$folio")/folio-bind
    case $case_name in
    run_error)
        start 80 25 TMPDIR="$work/tmp" -- --run "$work/bad.folio" 15
        until_true exited || fail "a bad source did not end folio-bind"
        expected=$(printf 'shell-before-folio\n%s\nfolio-exit=1 tty=restored' "$work/bad.folio:2:4: unknown name \"nowhere\"")
        screen_is "$expected" || fail "not the one error line and exit code 1, with nothing run"
        ;;
    *)
        start 80 25 TMPDIR="$work/tmp" -- --run "$work/draft.folio" 15
        wait_ready
        [ "$(row 1)" = "Preview of a draft" ] || fail "not the draft's title row"
        row 2 | grep -q "^Draft text, not yet bound." || fail "not the draft's text"
        has_colours 1 30 47 || fail "the title row is not in scheme 15, black on light grey"
        if [ $case_name = run_signal ]; then
            kill -TERM "$(cat "$pidfile")"
            until_true exited || fail "SIGTERM did not end the reader"
            shows "folio-exit=143 tty=restored" || fail "not SIGTERM's exit code with the terminal restored"
        else
            keys Escape
            until_true exited || fail "Esc did not end the reader"
            shows "folio-exit=0 tty=restored" || fail "not exit code 0 with the terminal restored"
        fi
        ;;
    esac
    [ -z "$(ls -A "$work/tmp")" ] || fail "left in the temporary folder: $(ls -A "$work/tmp")"
    [ "$(ls -A "$work")" = "$(printf 'bad.folio\ndraft.folio\ntmp')" ] || fail "left beside the source: $(ls -A "$work")"
    rm -rf "$work"
    ;;

print_to_pdf)
    # The whole built-in guide printed through folio-print as the printer
    # command: the PDF holds the guide's body page by page as the stream
    # lays it out, the number at the right of each page's first line, five
    # empty lines, then 54 lines of text.
    converter="$(dirname "$folio")/folio-print"
    [ -x "$bind" ] || { echo "print_to_pdf: no folio-bind given" >&2; exit 1; }
    command -v pdftotext >/dev/null || fail "pdftotext is missing: install the Debian package poppler-utils"
    work=$(mktemp -d)
    start 80 25 "FOLIO_PRINTER='|$converter -o $work/guide.pdf'"
    wait_ready
    keys p p w Enter n y
    until_true test -s "$work/guide.pdf" || fail "no PDF was written"
    until_true sh -c "tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ More'" || fail "the job did not end"
    # The body as printed: line ends split it, style codes and the hidden
    # line references (marker and digits) are not printed, a tab is eight
    # blanks; code page 437 shown as UTF-8.
    "$bind" --extract "$folio" -o "$work/guide.bin" || fail "no manuscript extracted"
    LC_ALL=C awk 'BEGIN { RS = "\r" } NR > 1 {
            gsub(/[\003\004\005\006\020\021]/, ""); gsub(/\017[0-9]*/, ""); gsub(/\t/, "        ")
            sub(/ +$/, ""); print }' "$work/guide.bin" | iconv -f CP437 -t UTF-8 >"$work/body.txt"
    lines=$(wc -l <"$work/body.txt")
    pages=$(( (lines + 53) / 54 ))
    [ "$(pdfinfo "$work/guide.pdf" | awk '/^Pages:/ { print $2 }')" = "$pages" ] || fail "not $pages pages"
    for page in $(seq "$pages"); do
        { printf '%73d.\n\n\n\n\n\n' "$page"; sed -n "$(( (page - 1) * 54 + 1 )),$(( page * 54 ))p" "$work/body.txt"; } |
            awk '{ text[NR] = $0; if ($0 != "") last = NR } END { for (i = 1; i <= last; i++) print text[i] }' \
            >"$work/expected"
        # Each word where it stands on the page: its line from the middle
        # of its box (lines of 12 points), its column from its left edge
        # (columns of 7.2 points from 18 points in). Characters, not bytes,
        # are counted to find a column.
        pdftotext -tsv -f "$page" -l "$page" "$work/guide.pdf" - | LC_ALL=C awk -F '\t' '
            function chars(s) { gsub(/[\200-\277]/, "", s); return length(s) }
            $1 == 5 {
                row = int(($8 + $10 / 2) / 12); col = int(($7 - 18) / 7.2 + 0.5)
                while (chars(line[row]) < col) line[row] = line[row] " "
                line[row] = line[row] $12; if (row > last) last = row
            }
            END { for (i = 0; i <= last; i++) print line[i] }' >"$work/printed"
        diff "$work/expected" "$work/printed" >&2 || fail "page $page of the PDF is not the guide's page $page"
        cat "$work/expected" >>"$work/all-expected"
    done
    # As a reader copies it out: pdftotext -layout gives the same lines in
    # the same order, words whole (its own spacing estimate aside).
    squeeze() { tr -d '\f' | sed -e 's/^ *//' -e 's/  */ /g' | grep -v '^$'; }
    diff <(squeeze <"$work/all-expected") <(pdftotext -layout "$work/guide.pdf" - | squeeze) >&2 ||
        fail "pdftotext -layout does not give the guide's lines"
    rm -rf "$work"
    ;;

print_through_pipe)
    # folio-print inside a printer pipeline, as for "| lp": the PDF goes to
    # its standard output, the next command's input. Here the lines in view.
    converter="$(dirname "$folio")/folio-print"
    command -v pdftotext >/dev/null || fail "pdftotext is missing: install the Debian package poppler-utils"
    work=$(mktemp -d)
    start 80 25 "FOLIO_PRINTER='|$converter --paper a4 | cat >$work/piped.pdf'"
    wait_ready
    keys p p s n
    until_true sh -c "pdfinfo '$work/piped.pdf' 2>/dev/null | grep -q '^Pages: *1\$' &&
        tmux -L '$sock' capture-pane -p | sed -n 25p | grep -q '^ More'" || fail "no one-page PDF came through the pipe"
    pdfinfo "$work/piped.pdf" | grep -q 'Page size: *595.276 x 841.89' || fail "not on A4"
    pdftotext "$work/piped.pdf" - | grep -q "Welcome: what Folio is" || fail "the lines in view are not in the PDF"
    rm -rf "$work"
    ;;

bad_setting)
    start 80 25 FOLIO_ADAPTER=xga
    until_true exited || fail "a bad setting did not end the program"
    row 2 | grep -q "FOLIO_ADAPTER.*mda, cga, ega, mcga, vga" || fail "no line naming the setting and its values"
    [ "$(row 3)" = "folio-exit=1 tty=restored" ] || fail "not exit code 1"
    ;;

readme_commands | real_documents | readme_too_large)
    # Binding what authors have: the README's own first commands, three
    # Markdown documents that Debian packages install, and this project's
    # README, too large for one manuscript until it is cut.
    src=$(cd "$(dirname "$0")/../.." && pwd)
    build=$(dirname "$folio")
    work=$(mktemp -d)
    trap 'cleanup; rm -rf "$work"' EXIT
    # Opens a reader, checks its title row and contents page, follows
    # entry 1 and Alt+0 back, and leaves with Esc.
    top_is() { [[ "$(row 2)" == "$1"* ]]; }
    read_document() {  # reader title [first entry [-- the reader's arguments]]
        folio=$1
        local title=$2 entry=${3:-}
        shift $(($# < 3 ? $# : 3))
        start 80 25 "$@"
        wait_ready
        [ "$(row 1 | sed 's/ *$//')" = "$title" ] || fail "the title row is not \"$title\""
        if [ -n "$entry" ]; then
            shows "Contents" || fail "no contents page at the top"
            shows "1  $entry" || fail "no entry 1 \"$entry\""
            keys 1
            until_true top_is "1  $entry" || fail "key 1 did not open section 1"
            keys M-0
            until_true shows "Contents" || fail "Alt+0 did not bring the contents back"
        fi
        keys Escape
        until_true exited || fail "Esc did not end the reader"
        shows "folio-exit=0 tty=restored" || fail "the reader did not end cleanly"
    }
    case $case_name in
    readme_commands)
        ln -s "$build" "$work/build"
        ln -s "$src/examples" "$work/examples"
        commands=$(awk '/^## Writing and binding a manuscript/ { on = 1; next }
                        on && /^    / { print; seen = 1; next }
                        on && seen { exit }' "$src/README.md" | sed -e 's/^    //' -e 's/  *#.*$//')
        [ "$(grep -c . <<<"$commands")" -ge 4 ] || fail "the README's first commands were not found"
        while read -r command; do
            case $command in
            ./hello) read_document "$work/hello" "Hello  -  a manuscript to start from" "What a manuscript is" ;;
            ./hello-md) read_document "$work/hello-md" "Hello from Markdown" "Writing" ;;
            ./*) fail "a reader the test does not know: $command" ;;
            *) (cd "$work" && eval "$command") >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "failed: $command"; } ;;
            esac
        done <<<"$commands"
        "$build/folio-bind" --reader "$build/folio" "$work/hello-md.folio" -o "$work/again" ||
            fail "the source back out does not bind"
        cmp -s "$work/again" "$work/hello-md" || fail "the source back out binds another reader"
        ;;
    real_documents)
        read=0
        while IFS='|' read -r doc title entry; do
            [ -f "$doc" ] || continue
            name=$(basename "$(dirname "$doc")")
            # As installed: a gzipped document is read through gzip.
            "$build/folio-bind" "$doc" -o "$work/$name" 2>"$work/warnings" || {
                cat "$work/warnings" >&2
                fail "$doc did not bind"
            }
            read_document "$work/$name" "$title" "$entry"
            # The same document read at once with --run, bound in memory.
            [ $read = 0 ] && read_document "$build/folio-bind" "$title" "$entry" -- --run "$doc"
            read=$((read + 1))
        done <<'EOF_DOCS'
/usr/share/doc/apt/README.md.gz|APT|Contributing
/usr/share/doc/googletest/README.md.gz|GoogleTest|Welcome to GoogleTest, Google's C++ test framework!
/usr/share/doc/git/README.md|Git - fast, scalable, distributed revision control system|
EOF_DOCS
        [ "$read" -gt 0 ] || exit 77
        ;;
    readme_too_large)
        if "$build/folio-bind" --check "$src/README.md" 2>"$work/errors"; then fail "the whole README bound"; fi
        grep -qE "README.md:[0-9]+:[0-9]+: the manuscript comes to [0-9]+ bytes, more than the 19999 the reader holds" \
            "$work/errors" || { cat "$work/errors" >&2; fail "not refused with what it came to and the limit"; }
        # The longest cut before one of its sections that fits.
        cut=""
        for at in $(grep -n '^## ' "$src/README.md" | cut -d: -f1 | sort -rn); do
            head -n $((at - 1)) "$src/README.md" >"$work/README.md"
            if "$build/folio-bind" --check "$work/README.md" 2>/dev/null; then cut=$at; break; fi
        done
        [ -n "$cut" ] || fail "no cut of the README fits"
        [ "$(head -n "$cut" "$src/README.md" | grep -c '^## ')" -ge 4 ] || fail "only a few sections fit"
        "$build/folio-bind" "$work/README.md" -o "$work/readme" 2>/dev/null || fail "the cut README did not bind"
        read_document "$work/readme" "Folio" "The two commands"
        ;;
    esac
    ;;

*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok: $case_name"
