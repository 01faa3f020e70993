# Bounded waiting, shared by the end-to-end scripts of both platforms (sourced, not a test
# itself; the sourcing script defines fail).

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# wait_exit PID SECONDS: STATUS := the process's exit status; fails when it still runs.
wait_exit() {
  local pid=$1 limit=$2
  wait_until "$limit" bash -c "! kill -0 $pid 2>/dev/null" || fail "process $pid still runs after ${limit}s"
  STATUS=0
  wait "$pid" || STATUS=$?
}

alive() { kill -0 "$1" 2>/dev/null; }
