#!/usr/bin/env bash
# scripts/with-xvfb (given as the first argument): a server that never becomes ready ends the
# wrapper within its time limit, and one that ends at once ends it as such, each with the server's
# log; only the command's own programs reach the display, and the cookie is on no program's
# command line; the server's output goes to its log, so a server left behind by a killed wrapper
# holds none of the caller's pipes; a successful run says nothing of its own; the command keeps
# the wrapper's standard input; a signal to the wrapper ends the command, the server and the
# wrapper's folder; a server deaf to SIGTERM is still stopped; failures to make the folder or the
# fifo are told. Stand-in programs are put first on PATH.
set -u
wrapper=$1
work=$(mktemp -d)
# The wrappers make their folders in ours: the last check finds any left there, and the clean-up
# removes the one the killed wrapper leaves.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
left_behind=""
cleanup() {
    [[ -n "$left_behind" ]] && kill -9 $left_behind 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
real_xvfb=$(command -v Xvfb) || {
    echo "FAILED: no Xvfb"
    exit 1
}
real_xauth=$(command -v xauth) || {
    echo "FAILED: no xauth"
    exit 1
}
# A stand-in program in a folder of its own: stand_in FOLDER BODY [PROGRAM, Xvfb by default].
stand_in() {
    mkdir -p "$work/$1"
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/$1/${3:-Xvfb}"
    chmod +x "$work/$1/${3:-Xvfb}"
}
# Starts the wrapper in the background with FOLDER first on PATH: start FOLDER COMMAND...
# Its output (both streams) comes on fd 6. A job started with & ignores SIGINT, which the
# wrapper could then not catch: it gets the default.
start() {
    local folder=$1
    shift
    rm -f "$work/run.out"
    mkfifo "$work/run.out"
    PATH="$work/$folder:$PATH" env --default-signal=INT "$wrapper" 320x240x24 "$@" \
        >"$work/run.out" 2>&1 &
    wrapper_pid=$!
    exec 6<"$work/run.out"
}
# Waits for the end of what start started: its output closes once the wrapper and its command
# have ended. A wrapper still running after 30 s hangs and is killed. Sets status (124 for a
# hang) and rest (the output read).
finish() {
    rest=$(timeout 30 cat <&6)
    if [[ $? -eq 124 ]]; then
        kill -9 "$wrapper_pid"
        wait "$wrapper_pid" 2>/dev/null
        status=124
    else
        wait "$wrapper_pid"
        status=$?
    fi
    exec 6<&-
}

# Servers that never say their display: one that runs on without a word, one that fails at once.
stand_in silent 'echo "the stand-in server runs"; exec sleep 600'
stand_in failing 'echo "the stand-in server cannot start" >&2; exit 1'
# Each is told for what it is: the one that ends, however soon, never as one that took too long.
# The failing one runs several times, as its end and the wrapper's read race.
for run in "silent:did not start within 2 s" "failing:ended before it took connections" \
    "failing:ended before it took connections" "failing:ended before it took connections" \
    "failing:ended before it took connections" "failing:ended before it took connections"; do
    server=${run%%:*}
    told=${run#*:}
    start=$SECONDS
    # Into a file: a pipe would wait for whatever still holds it.
    PATH="$work/$server:$PATH" BRAMBLE_XVFB_START_SECONDS=2 timeout 60 \
        "$wrapper" 320x240x24 touch "$work/ran-$server" >"$work/$server.out" 2>&1
    status=$?
    output=$(cat "$work/$server.out")
    took=$((SECONDS - start))
    if [[ $status -eq 0 || $status -eq 124 ]]; then
        fail "$server server: the wrapper exited with $status"
    fi
    [[ $took -le 20 ]] || fail "$server server: the wrapper took $took s, its limit being 2 s"
    grep -q "the stand-in server" <<<"$output" || fail "$server server: no server log in: $output"
    grep -q "^scripts/with-xvfb: Xvfb $told" <<<"$output" ||
        fail "$server server: not told that it $told: $output"
    [[ -e "$work/ran-$server" ]] && fail "$server server: the command ran"
done

# The command's programs connect; a program without the command's cookie is refused.
output=$(timeout 60 "$wrapper" 320x240x24 bash -c '
    xdotool getdisplaygeometry || echo "the command was refused"
    if env -u XAUTHORITY HOME=/nonexistent xdotool getdisplaygeometry >/dev/null 2>&1; then
        echo "a stranger connected"
    fi' 2>&1)
status=$?
[[ $status -eq 0 ]] || fail "cookie: the wrapper exited with $status: $output"
grep -qx "320 240" <<<"$output" || fail "cookie: the command's program did not connect: $output"
grep -q "a stranger connected" <<<"$output" && fail "cookie: a program without it connected"

# Stand-ins that note their command lines (and the server its pid), then run the real programs.
stand_in recording "echo \"Xvfb \$*\" >>'$work/argv'; echo \$\$ >'$work/server.pid'
exec '$real_xvfb' \"\$@\""
stand_in recording "echo \"xauth \$*\" >>'$work/argv'; exec '$real_xauth' \"\$@\"" xauth

# A successful run: the standard error holds only the command's, and the cookie the command got
# is on no command line of the wrapper's programs.
PATH="$work/recording:$PATH" timeout 60 "$wrapper" 320x240x24 bash -c '
    xdpyinfo >/dev/null && "$1" -f "$XAUTHORITY" list
    echo "the command says" >&2' _ "$real_xauth" >"$work/quiet.out" 2>"$work/quiet.err"
status=$?
errors=$(cat "$work/quiet.err")
[[ $status -eq 0 ]] || fail "quiet: the wrapper exited with $status: $errors"
[[ "$errors" == "the command says" ]] || fail "quiet: a successful run said: $errors"
cookie=$(grep -oE '[0-9a-f]{32}' "$work/quiet.out")
if [[ ! $cookie =~ ^[0-9a-f]{32}$ ]]; then
    fail "cookie: no cookie in the command's authority file: $(cat "$work/quiet.out")"
elif ! grep -q '^xauth ' "$work/argv"; then
    fail "cookie: the wrapper ran no xauth to see: $(cat "$work/argv")"
elif grep -q "$cookie" "$work/argv"; then
    fail "cookie: on a command line: $(grep "$cookie" "$work/argv")"
fi

# The command reads the wrapper's standard input.
output=$(echo "a line for the command" | timeout 60 "$wrapper" 320x240x24 bash -c \
    'read -r line; echo "read: $line"' 2>"$work/input.err")
[[ "$output" == "read: a line for the command" ]] ||
    fail "input: the command got: $output $(cat "$work/input.err")"

# A signal to the wrapper alone ends the command, then the server, and removes the folder.
for signal in TERM:15 INT:2 HUP:1; do
    name=${signal%:*}
    rm -f "$work/server.pid"
    start recording bash -c 'echo "ready $$ ${XAUTHORITY%/*}"; exec sleep 600'
    ready=""
    while read -t 30 -r line <&6; do
        [[ $line == "ready "* ]] && ready=$line && break
    done
    if [[ -z "$ready" ]]; then
        fail "SIG$name: the command never started"
        finish
        continue
    fi
    read -r _ command_pid folder <<<"$ready"
    server_pid=$(cat "$work/server.pid")
    kill -s "$name" "$wrapper_pid"
    finish
    if [[ $status -eq 124 ]]; then
        fail "SIG$name: the wrapper still ran 30 s later"
        left_behind+=" $command_pid $server_pid"
        continue
    fi
    [[ $status -eq $((128 + ${signal#*:})) ]] || fail "SIG$name: the wrapper exited with $status"
    kill -0 "$command_pid" 2>/dev/null && fail "SIG$name: the command still runs"
    kill -0 "$server_pid" 2>/dev/null && fail "SIG$name: the server still runs"
    [[ -e "$folder" ]] && fail "SIG$name: the wrapper's folder is left: $(ls -A "$folder")"
    [[ -n "$rest" ]] && fail "SIG$name: the wrapper said: $rest"
done

# A server that ignores SIGTERM is killed soon after, without waiting for it to end by itself.
stand_in deaf "trap '' TERM; echo \$\$ >'$work/server.pid'
while [[ \$# -gt 0 ]]; do [[ \$1 == -displayfd ]] && fd=\$2; shift; done
echo 99 >&\$fd; exec sleep 600"
rm -f "$work/server.pid"
start deaf true
finish
if [[ $status -eq 124 ]]; then
    fail "deaf server: the wrapper still ran 30 s later"
    left_behind+=" $(cat "$work/server.pid" 2>/dev/null)"
else
    [[ $status -eq 0 ]] || fail "deaf server: the wrapper exited with $status: $rest"
    kill -0 "$(cat "$work/server.pid")" 2>/dev/null && fail "deaf server: it still runs"
fi

# No temporary folder (TMPDIR is a file), or no fifo: the wrapper says so and starts nothing.
# Without a folder every program fails, so that a wrapper going on anyway writes nothing into /.
: >"$work/a-file"
for program in xauth mkfifo Xvfb; do
    stand_in no-folder "touch '$work/went-on-no-folder'; exit 1" "$program"
done
stand_in no-fifo 'exit 1' mkfifo
stand_in no-fifo "touch '$work/went-on-no-fifo'; exec '$real_xvfb' \"\$@\""
for case in "mktemp no-folder $work/a-file" "mkfifo no-fifo $TMPDIR"; do
    read -r program folder tmp <<<"$case"
    PATH="$work/$folder:$PATH" TMPDIR=$tmp timeout 60 "$wrapper" 320x240x24 \
        touch "$work/ran-$program" >"$work/$program.out" 2>&1
    status=$?
    output=$(cat "$work/$program.out")
    [[ $status -eq 0 || $status -eq 124 ]] && fail "$program: the wrapper exited with $status"
    grep -q "^scripts/with-xvfb: .*($program)" <<<"$output" || fail "$program: told: $output"
    [[ -e "$work/ran-$program" ]] && fail "$program: the command ran"
    [[ -e "$work/went-on-$folder" ]] && fail "$program: the wrapper went on"
done

# The server's output stays in its log, and a server left behind by a killed wrapper does not
# hold the caller's output open.
rm -f "$work/server.pid"
stand_in chatty "echo \$\$ >'$work/server.pid'; echo 'server chatter'; exec '$real_xvfb' \"\$@\""
mkfifo "$work/output"
mkdir "$work/killed"
PATH="$work/chatty:$PATH" TMPDIR="$work/killed" "$wrapper" 320x240x24 bash -c \
    "echo \$\$ >'$work/command.pid'; echo 'command output'; exec sleep 600" \
    >"$work/output" 2>/dev/null &
wrapper_pid=$!
exec 4<"$work/output"
seen=""
while read -t 30 -r line <&4; do
    seen+="$line"$'\n'
    [[ "$line" == "command output" ]] && break
done
[[ "$seen" == *"command output"* ]] || fail "output: the command's output never came: $seen"
chatty_server=$(cat "$work/server.pid" 2>/dev/null)
left_behind+=" $chatty_server"
kill -9 "$wrapper_pid" "$(cat "$work/command.pid" 2>/dev/null)" 2>/dev/null
wait "$wrapper_pid" 2>/dev/null
rest=$(timeout 20 cat <&4) || fail "output: the server left behind holds the caller's output open"
grep -q "server chatter" <<<"$seen$rest" && fail "output: the server wrote to the caller's output"
exec 4<&-
if [[ -z "$chatty_server" ]] || ! kill -0 "$chatty_server" 2>/dev/null; then
    fail "output: no server was left behind to show it"
fi

leftovers=$(ls -A "$TMPDIR")
[[ -z "$leftovers" ]] || fail "the wrappers left in their TMPDIR: $leftovers"

[[ $failures -eq 0 ]] && echo "with-xvfb: all checks passed"
exit $((failures > 0))
