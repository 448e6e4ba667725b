# shellcheck shell=bash
# Shell functions the test session scripts share (sourced, not run): a private home and stopping the
# processes a session started by their ids. They are exported, so that a
# function a script runs in a child bash (under dbus-run-session) can call them as well.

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

export -f use_private_home ended_process terminate_process expect_companions_ended
