#!/usr/bin/env bash
# scripts/with-xvfb (given as the first argument): a server that never becomes ready ends the
# wrapper within its time limit, with the server's log; only the command's own programs reach
# the display; the server's output goes to its log, so a server left behind by a killed wrapper
# holds none of the caller's pipes. Stand-in servers are put first on PATH.
set -u
wrapper=$1
work=$(mktemp -d)
left_behind=""
cleanup() {
    [[ -n "$left_behind" ]] && kill "$left_behind" 2>/dev/null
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
# A stand-in Xvfb in a folder of its own: stand_in FOLDER BODY.
stand_in() {
    mkdir -p "$work/$1"
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/$1/Xvfb"
    chmod +x "$work/$1/Xvfb"
}

# Servers that never say their display: one that runs on without a word, one that fails at once.
stand_in silent 'echo "the stand-in server runs"; exec sleep 600'
stand_in failing 'echo "the stand-in server cannot start" >&2; exit 1'
for server in silent failing; do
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

# The server's output stays in its log, and a server left behind by a killed wrapper does not
# hold the caller's output open.
stand_in chatty "echo \$\$ >'$work/server.pid'; echo 'server chatter'; exec '$real_xvfb' \"\$@\""
mkfifo "$work/output"
PATH="$work/chatty:$PATH" "$wrapper" 320x240x24 bash -c \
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
left_behind=$(cat "$work/server.pid" 2>/dev/null)
kill -9 "$wrapper_pid" "$(cat "$work/command.pid" 2>/dev/null)" 2>/dev/null
wait "$wrapper_pid" 2>/dev/null
rest=$(timeout 20 cat <&4) || fail "output: the server left behind holds the caller's output open"
grep -q "server chatter" <<<"$seen$rest" && fail "output: the server wrote to the caller's output"
exec 4<&-
if [[ -z "$left_behind" ]] || ! kill -0 "$left_behind" 2>/dev/null; then
    fail "output: no server was left behind to show it"
fi

[[ $failures -eq 0 ]] && echo "with-xvfb: all checks passed"
exit $((failures > 0))
