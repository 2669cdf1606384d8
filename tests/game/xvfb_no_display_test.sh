#!/bin/sh
# The real game where no display takes it: no DISPLAY, a name that the X
# library does not take (control bytes in it shown escaped), a protocol it
# does not know, no server at the display named, a server that has gone and
# left its socket, a screen the server does not have (a negative one too), a
# server that refuses the game's connection, one that never answers, one
# with room for the game's own connection but not for the video's, one that
# refuses without words (at once, or only after 4 seconds: that one is asked
# once), one whose answer does not hold together, and a TCP display that
# nothing answers. Each time the game says in one line on standard error
# that names the display why it cannot start and what fits to do, prints
# nothing else, ends with status 1 and writes nothing. It refuses at once:
# only a server that keeps it waiting (the one that never answers, the one
# that refuses after 4 seconds) is first said to be waited for, in one more
# line (a live but slow server: xvfb_slow_server_test.sh). Exit 77 (a skipped test) when Xvfb or xauth is
# missing. Every wait has its own bound, long enough for a busy machine.
# Usage: xvfb_no_display_test.sh <vesk> <build folder with media/>
program=$1
run_dir=$(cd "$2" && pwd)
for tool in Xvfb xauth; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done

work=$(mktemp -d)
servers=""
pid=""
silent_socket=""
gone_socket=""
locks=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  for s in $servers; do kill "$s" 2>/dev/null; kill -CONT "$s" 2>/dev/null; done
  [ -n "$silent_socket" ] && rm -f "$silent_socket"
  [ -n "$gone_socket" ] && rm -f "$gone_socket"
  [ -n "$locks" ] && rm -f $locks
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

. "$(dirname "$0")/game_folder.sh"
game_folder "$program" "$run_dir" "$work/game"
x_game_environment

# Starts an X server with the arguments given; its display number goes to
# $display (tests/xvfb_server.sh).
. "$(dirname "$0")/../xvfb_server.sh"
start_server() {
  start_xvfb "$work" 320x240x16 "$@"
  servers="$servers $server"
}
start_server
plain=$display
# A server that takes only clients with its cookie: it reads every entry
# of its authority file, whatever display the entry names.
xauth -q -f "$work/cookie" add :0 . 0123456789abcdef0123456789abcdef 2>>"$work/server.log"
start_server -auth "$work/cookie"
guarded=$display
# A server that takes the connection and never answers: a stopped one.
start_server
stopped=$display
kill -STOP "${servers##* }"
# claim_display <first>: the first display number from <first> on that
# this test can claim as X servers claim theirs, by creating its lock file
# (which only one can) where no socket stands, goes to $claimed. Until the
# test ends, no server, no slow server's stand-in and no other copy of this
# test takes it: what the test finds there is what it put there.
claim_display() {
  claimed=$1
  while [ -e "/tmp/.X11-unix/X$claimed" ] || ! (set -C; printf '%10d\n' $$ >"/tmp/.X$claimed-lock") 2>/dev/null; do
    claimed=$((claimed + 1))
  done
  locks="$locks /tmp/.X$claimed-lock"
}
# A display without a server, far above the numbers that servers choosing
# the first free one take (other tests on the machine start such servers at
# any time).
claim_display $((500 + $$ % 400))
free=$claimed

# Waits up to 180 seconds for the program to end (a minute of them for a
# server that never answers); then its status is in $status. Fails while it
# still runs.
end_within_three_minutes() {
  ticks=0
  while kill -0 "$pid" 2>/dev/null && [ $ticks -lt 1800 ]; do
    sleep 0.1
    ticks=$((ticks + 1))
  done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"
  status=$?
  pid=""
}

# refused <what> <DISPLAY or "unset"> <XAUTHORITY or "unset"> <what follows
# "can't open the display" in the line> <the reason's words> <the advice's
# words> [words the advice must not hold: it must fit the reason]
# With waits=1 the line comes after one that says the game waits for the
# server there; else it is the only one.
failed=0
waits=0
refused() {
  : >"$work/stamp"
  sleep 1  # the stamp is older than anything the program could write
  (
    if [ "$2" = unset ]; then unset DISPLAY; else export DISPLAY="$2"; fi
    if [ "$3" = unset ]; then unset XAUTHORITY; else export XAUTHORITY="$3"; fi
    cd "$work/game" && exec ./vesk >"$work/out" 2>"$work/err"
  ) &
  pid=$!
  end_within_three_minutes || { echo "$1: the program still runs after 180 seconds"; failed=1; return; }
  echo "$1: status $status, said: $(cat "$work/err")"
  problem=""
  [ "$status" -eq 1 ] || problem="status $status, not 1"
  [ "$(wc -l <"$work/err")" -eq $((1 + waits)) ] || problem="$problem; not $((1 + waits)) line(s) on standard error"
  if [ $waits -eq 1 ]; then
    head -n 1 "$work/err" | grep -qxF -- "waiting for the display$4 the X server there has not answered yet; the game waits up to 60 seconds for it" ||
      problem="$problem; the first line does not say that the game waits"
  fi
  [ -s "$work/out" ] && problem="$problem; standard output: $(cat "$work/out")"
  grep -qF -- "can't open the display$4" "$work/err" || problem="$problem; the display is not named as \"$4\""
  grep -qF -- "$5" "$work/err" || problem="$problem; the reason is not \"$5\""
  grep -qF -- "$6" "$work/err" || problem="$problem; the advice is not \"$6\""
  [ -n "$7" ] && grep -qF -- "$7" "$work/err" && problem="$problem; the advice \"$7\" does not fit"
  written=$(find "$work/game" -newer "$work/stamp" ! -type d)
  [ -z "$written" ] || problem="$problem; wrote $written"
  if [ -n "$problem" ]; then
    echo "$1: $problem"
    failed=1
  fi
}

refused "no DISPLAY" unset unset ":" "DISPLAY is not set" "Xvfb :1 &"
refused "a name that is no display" garbage unset " garbage:" "not a display name" "as :1, host:1" Xvfb
# A protocol the X library does not know is said so even where a server
# runs at the number; control bytes in the name reach no terminal.
refused "an unknown protocol" "localhost/unix:$plain" unset " localhost/unix:$plain:" \
  "knows no such protocol before the slash" "as :1, host:1" "no X server"
refused "control bytes in the name" "$(printf ':1\n\033[2J')" unset ' :1\x0A\x1B[2J:' "not a display name" \
  "as :1, host:1"
refused "no server at :$free" ":$free" unset " :$free:" "no X server runs there" "Xvfb :$free &"
# A server that has gone and left its socket: the connection is refused.
if command -v python3 >/dev/null 2>&1; then
  claim_display $((free + 1))
  gone=$claimed
  python3 -c "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])" "/tmp/.X11-unix/X$gone" &&
    gone_socket=/tmp/.X11-unix/X$gone
  refused "a server that has gone" ":$gone" unset " :$gone:" "no X server runs there" "Xvfb :$gone &"
fi
refused "a screen the server lacks" ":$plain.1" unset " :$plain.1:" "has no screen 1" ":$plain.0" Xvfb
# The X library takes a negative screen number and lets it through.
refused "a negative screen" ":$plain.-1" unset " :$plain.-1:" "has no screen -1" ":$plain.0" Xvfb
refused "a server that refuses the game" ":$guarded" /nonexistent " :$guarded:" \
  "refuses the connection (Authorization required" "XAUTHORITY" Xvfb
waits=1
refused "a server that never answers" ":$stopped" unset " :$stopped:" "the X server there does not answer" \
  "is stopped or stuck" Xvfb
waits=0
# A server with one client slot free: the game's own connection takes it
# and SDL's is refused; and a server that refuses with no words at all.
# Both need python3 to hold the slots and to be that server.
if command -v python3 >/dev/null 2>&1; then
  start_server -maxclients 64
  full=$display
  python3 - "$full" "$work/held" <<'PY' &
import socket, struct, sys, time
held = []
hello = b"l\0" + struct.pack("<HHHH", 11, 0, 0, 0) + b"\0\0"
while True:
    c = socket.socket(socket.AF_UNIX)
    c.connect("/tmp/.X11-unix/X" + sys.argv[1])
    try:
        c.sendall(hello)
        if c.recv(8)[:1] != b"\1":
            break
    except OSError:
        break
    held.append(c)
held.pop().close()
open(sys.argv[2], "w").close()
time.sleep(600)
PY
  servers="$servers $!"
  ticks=0
  while [ ! -e "$work/held" ] && [ $ticks -lt 600 ]; do sleep 0.1; ticks=$((ticks + 1)); done
  [ -e "$work/held" ] || { echo "the server's slots were not taken within 60 seconds"; exit 1; }
  refused "a server with one slot free" ":$full" unset " :$full:" \
    "refuses the connection (Maximum number of clients reached" "close some" XAUTHORITY
  claim_display $((free + 1))
  silent=$claimed
  # wordless <display> <seconds before each answer> [broken]: a server that
  # refuses without words, or with "broken" one that answers with a setup
  # that counts 255 screens and holds none (no X server); it counts in
  # $work/asked the connections that asked it.
  wordless() {
    rm -f "$work/listening" "$work/asked"
    python3 - "$1" "$work/listening" "$2" "$work/asked" "$3" <<'PY' &
import os, socket, struct, sys, time
path = "/tmp/.X11-unix/X" + sys.argv[1]
s = socket.socket(socket.AF_UNIX)
s.bind(path)
s.listen(50)
open(sys.argv[2], "w").close()
try:
    while True:
        c = s.accept()[0]
        try:
            if c.recv(4096):
                with open(sys.argv[4], "a") as asked:
                    asked.write("asked\n")
            time.sleep(float(sys.argv[3]))
            if sys.argv[5] == "broken":
                c.sendall(struct.pack("<BBHHH", 1, 0, 11, 0, 0xFFFF) + b"\xff" * (0xFFFF * 4))
            else:
                c.sendall(struct.pack("<BBHHH", 0, 0, 11, 0, 0))
        except OSError:
            pass  # a client that left without asking
        c.close()
finally:
    os.unlink(path)
PY
    servers="$servers $!"
    silent_socket=/tmp/.X11-unix/X$1
    ticks=0
    while [ ! -e "$work/listening" ] && [ $ticks -lt 600 ]; do sleep 0.1; ticks=$((ticks + 1)); done
  }
  wordless "$silent" 0
  refused "a server that refuses without words" ":$silent" unset " :$silent:" "the X server refuses the connection" \
    "set DISPLAY to" "no X server"
  # One that refuses without words only after 4 seconds is no server
  # resetting (that one refuses at once): the game waits for it once, says
  # that it waits, and does not ask again.
  kill "${servers##* }"
  wait "${servers##* }" 2>/dev/null
  servers=${servers% *}
  rm -f "$silent_socket"
  wordless "$silent" 4
  waits=1
  refused "a server that refuses without words after 4 seconds" ":$silent" unset " :$silent:" \
    "the X server refuses the connection" "set DISPLAY to" "no X server"
  waits=0
  asked=$(cat "$work/asked" 2>/dev/null | wc -l)
  [ "$asked" -eq 1 ] || { echo "the late wordless server was asked $asked times, not once"; failed=1; }
  kill "${servers##* }"
  wait "${servers##* }" 2>/dev/null
  servers=${servers% *}
  rm -f "$silent_socket"
  wordless "$silent" 0 broken
  refused "a server whose answer does not hold together" ":$silent" unset " :$silent:" "is no X server" \
    "set DISPLAY to an X server"
else
  echo "python3 missing: the full and the wordless server are not tried"
fi
refused "a TCP display nothing answers" "localhost:$free" unset " localhost:$free:" "nothing answers there" \
  "listens on TCP"
[ $failed -eq 0 ] || exit 1
echo "where no display takes the game: one line that says why, nothing written"
