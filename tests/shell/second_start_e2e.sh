#!/usr/bin/env bash
# A second start while the running launcher cannot answer it: the first launcher's process is stopped
# for 10 s (as a main thread held busy, or a machine under load, would leave it). The second start
# waits and hands over its request once the first answers; at no moment does a second full
# launcher run beside the first. Then a start on the same data folder that does not meet the first
# at its socket (it sees another XDG_RUNTIME_DIR: a terminal without the session's, su) finds the
# first through the data folder's lock and hands its request over too.
#   second_start_e2e.sh TARNWICK
set -euo pipefail
bin=$(realpath "$1")
data=$(mktemp -d)
export XDG_DATA_HOME="$data"
# Its own runtime folder, so it never meets another launcher running on this machine.
export XDG_RUNTIME_DIR="$data"
"$bin" --headless >"$data/first.out" 2>"$data/first.err" &
first=$!
second=
cleanup() {
  kill -CONT "$first" 2>/dev/null || true
  kill "$first" ${second:+"$second"} 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT
fail() { echo "$1"; echo "--- first:"; cat "$data/first.err"; echo "--- second:"; cat "$data/second.out" "$data/second.err" 2>/dev/null; exit 1; }

# The first launcher is up once it prints its page address.
for _ in $(seq 1 600); do
  grep -q "http://127.0.0.1" "$data/first.out" && break
  kill -0 "$first" 2>/dev/null || fail "the first launcher ended"
  sleep 0.1
done
grep -q "http://127.0.0.1" "$data/first.out" || fail "the first launcher did not come up"

kill -STOP "$first"
mkdir -p "$data/downloads"
: >"$data/downloads/pack.mrpack"
(cd "$data/downloads" && exec "$bin" --headless pack.mrpack) >"$data/second.out" 2>"$data/second.err" &
second=$!
# The first stays stopped for 10 s: the scenario itself, not a wait for some state.
sleep 10
kill -0 "$second" 2>/dev/null || fail "the second start ended while the first could not answer"
grep -q "http://" "$data/second.out" && fail "the second start ran as a full launcher"
kill -CONT "$first"
status=0
wait "$second" || status=$?
second=
[[ $status -eq 0 ]] || fail "the second start ended with status $status"
grep -q "http://" "$data/second.out" && fail "the second start ran as a full launcher"
kill -0 "$first" 2>/dev/null || fail "the first launcher ended"

mkdir -m 0700 "$data/run-other"
(cd "$data/downloads" && XDG_RUNTIME_DIR="$data/run-other" exec "$bin" --headless pack.mrpack) \
  >"$data/second.out" 2>"$data/second.err" &
second=$!
# It ends once the first took its request; a full launcher would print its page address and run on.
for _ in $(seq 1 600); do
  kill -0 "$second" 2>/dev/null || break
  grep -q "http://" "$data/second.out" && fail "the start with another runtime folder ran as a full launcher"
  sleep 0.1
done
status=0
wait "$second" || status=$?
second=
grep -q "http://" "$data/second.out" && fail "the start with another runtime folder ran as a full launcher"
[[ $status -eq 0 ]] || fail "the start with another runtime folder did not hand its request over (status $status)"
kill -0 "$first" 2>/dev/null || fail "the first launcher ended"
echo "one full launcher; each second start handed its request over to the first"
