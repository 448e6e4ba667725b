# shellcheck shell=bash
# Shell functions the test session scripts share (sourced, not run): skipping without a program, a
# private home, stopping the processes a session started by their ids, and a private X server.
# They are exported, so that a function a script runs in a child bash (under dbus-run-session) can
# call them as well.

# Points HOME and the XDG folders into ROOT/home (XDG_RUNTIME_DIR at ROOT/run, mode 700) and makes
# them; nothing of the user's own home is seen.
use_private_home() {  # ROOT
  export HOME=$1/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  export XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$1/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Whether PID has ended: it is gone, or a zombie.
ended_process() {  # PID
  [[ ! -e /proc/$1 ]] || [[ $(awk '{print $3}' /proc/"$1"/stat 2>/dev/null) == Z ]]
}

# Sends PID SIGTERM and gives it 5 s to end; one that does not is named (WHAT PID did not end on
# SIGTERM) and killed. Returns 0 when it ended, 1 when it had to be killed, 2 when it was gone.
terminate_process() {  # PID WHAT
  kill -TERM "$1" 2>/dev/null || return 2
  for _ in $(seq 100); do
    if ended_process "$1"; then return 0; fi
    sleep 0.05
  done
  echo "$2 $1 did not end on SIGTERM" >&2
  kill -KILL "$1" 2>/dev/null || true
  return 1
}

# The voice companions PID... must end within 5 s once the process they belong to (OWNER) has;
# one that does not is named and killed. Returns 1 when any outlived OWNER.
expect_companions_ended() {  # OWNER PID...
  local owner=$1 status=0
  shift
  for companion in "$@"; do
    for _ in $(seq 100); do ended_process "$companion" && break; sleep 0.05; done
    if ! ended_process "$companion"; then
      echo "voice companion $companion outlived $owner:" \
        "$(ps -o pid=,ppid=,stat=,etime=,args= -p "$companion" 2>/dev/null)" >&2
      kill -KILL "$companion" 2>/dev/null || true
      status=1
    fi
  done
  return $status
}

# Starts Xvfb on a display it picks, with a SIZE (WIDTHxHEIGHT) 24-bit screen and any further
# Xvfb arguments, its output in ROOT/server.log. Sets xvfb_pid, and xvfb_display (":N") once Xvfb
# has said its display, within 10 s; xvfb_display stays empty when it did not.
start_xvfb() {  # ROOT SIZE [XVFB_ARGUMENT...]
  local root=$1 size=$2
  shift 2
  mkfifo "$root/display"
  exec {xvfb_displayfd}<>"$root/display"
  Xvfb -displayfd "$xvfb_displayfd" -nolisten tcp -screen 0 "${size}x24" "$@" \
    >"$root/server.log" 2>&1 &
  # shellcheck disable=SC2034  # for the caller
  xvfb_pid=$!
  local number=
  read -r -t 10 number <&"$xvfb_displayfd" || true
  # shellcheck disable=SC2034  # for the caller
  xvfb_display=${number:+:$number}
}

# Exits 77 (skipped) when one of PROGRAM... is not installed.
skip_unless_installed() {  # PROGRAM...
  for program in "$@"; do
    if ! command -v "$program" >/dev/null; then
      echo "$program is not installed: skipped" >&2
      exit 77
    fi
  done
}

# Stops the processes whose ids the caller's array pids holds (SIGTERM), and waits for them.
stop_pids() {
  # shellcheck disable=SC2154  # the caller's
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

export -f use_private_home ended_process terminate_process expect_companions_ended start_xvfb \
  skip_unless_installed stop_pids
