# What the scripts that run lort.exe under Wine against the Linux virtual source share; sourced
# by them, with $lort, $virtual_source, $wine_run and $work set.

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Starts the virtual source on the link $1 with the options after $2, its log in $2, and waits
# for the link.
start_source() {
    local link=$1 log=$2
    shift 2
    rm -rf "$link"
    "$virtual_source" --link "$link" "$@" > /dev/null 2> "$log" &
    source_pid=$!
    for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
    [ -L "$link" ] || { echo "$(basename "$0"): no virtual source at $link" >&2; exit 1; }
}
stop_source() {
    kill "$source_pid"
    wait "$source_pid" || true
    source_pid=
}

# Runs lort.exe; leaves its exit status in $status and its output and errors without the CRs of
# Windows line ends in $work/out and $work/err.
run_lort() {
    status=0
    "$wine_run" "$lort" "$@" > "$work/out" 2> "$work/err" || status=$?
    sed -i 's/\r$//' "$work/out" "$work/err"
}
