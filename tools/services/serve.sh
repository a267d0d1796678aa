#!/usr/bin/env bash
# The game's online services on this machine: our database server (the
# REST interface of the hosted JSON database: leaderboards and daily runs,
# shared cards, co-op, bug reports), the save server of the cloud save and
# the time service of the daily run, which also serves our more-games feed.
# They listen on loopback ports and keep their data in a folder of their
# own; the documents folders named (the player's by default) are pointed at
# them through their "settings.json". `bash tools/setup.sh serve` builds
# the servers and runs this.
#
#   serve.sh [--port N] [--data DIR] [--documents DIR]... [--host H]
#            [--bin DIR] [--stay] [--day YYYY-DDD]
#   --port N       the database's port; the save server takes N+1, the time
#                  service N+2 (default 8470; 0: free ports, as the tests use)
#   --data DIR     where the data lives (default
#                  ${XDG_DATA_HOME:-~/.local/share}/vellmoor-services)
#   --documents D  a documents folder to point at the services (may repeat;
#                  default: the game's, VELLMOOR_DOCUMENTS or
#                  ${XDG_DATA_HOME:-~/.local/share}/vellmoor)
#   --host H       listen on H instead of 127.0.0.1 (other machines then
#                  reach the database; the cloud save stays loopback-only)
#   --bin DIR      where vellmoor_savesrv and vellmoor_timesrv are (build/tools)
#   --stay         run until stopped even when standard input ends
#   --day D        the day the time service names (tests)
#
# When the services already run on those ports it only points the folders
# at them. Otherwise it runs until Ctrl-C (or SIGTERM, or, unless --stay,
# the end of its standard input), then stops them; a server that ends by
# itself stops the others too.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
share="${XDG_DATA_HOME:-${HOME:-.}/.local/share}"
port=8470
data="$share/vellmoor-services"
host=127.0.0.1
bin="$here/build/tools"
stay=0
day=""
docs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port="$2"; shift 2 ;;
    --data) data="$2"; shift 2 ;;
    --documents) docs+=("$2"); shift 2 ;;
    --host) host="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --day) day="$2"; shift 2 ;;
    --stay) stay=1; shift ;;
    *) echo "serve.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ ${#docs[@]} -gt 0 ] || docs=("${VELLMOOR_DOCUMENTS:-$share/vellmoor}")
case "$port" in ''|*[!0-9]*) echo "serve.sh: --port needs a number" >&2; exit 2 ;; esac
for prog in vellmoor_savesrv vellmoor_timesrv; do
  [ -x "$bin/$prog" ] || { echo "serve.sh: $bin/$prog is missing (bash tools/setup.sh serve builds it)" >&2; exit 1; }
done
command -v node >/dev/null || { echo "serve.sh: node is missing (bash tools/setup.sh serve installs it)" >&2; exit 1; }
[ -d "$here/tools/dbserver/node_modules/@firebase/database" ] ||
  { echo "serve.sh: the database server's packages are missing (bash tools/setup.sh serve installs them)" >&2; exit 1; }

# The address the game uses: a wildcard listener is reached on loopback.
reach="$host"
case "$host" in 0.0.0.0|::|'[::]') reach=127.0.0.1 ;; esac

point() {  # point every documents folder at the ports $1 $2 $3
  local db="http://$reach:$1/" save="http://$reach:$2" time="http://$reach:$3"
  for d in "${docs[@]}"; do
    node "$here/tools/services/point.js" "$d" \
      "db_db=${db}db/" "db_forge=${db}forge/" "db_coop=${db}coop/" "db_bugs=${db}bugs/" \
      "cloudServer=$save" "timeServer=$time" "moreGamesFeed=$time/moreigames/moregames.xml"
  done
  echo "Vellmoor's online services:"
  echo "  database      ${db}  (leaderboards and daily runs ${db}db/, shared cards ${db}forge/,"
  echo "                co-op ${db}coop/, bug reports ${db}bugs/)"
  echo "  save server   $save"
  echo "  time service  $time  (more-games feed $time/moreigames/moregames.xml)"
  for d in "${docs[@]}"; do echo "  the game with documents folder $d uses them"; done
}

listens() { (exec 3<>"/dev/tcp/$reach/$1") 2>/dev/null; }

if [ "$port" -gt 0 ]; then
  up=0
  for p in "$port" $((port + 1)) $((port + 2)); do listens "$p" && up=$((up + 1)); done
  if [ "$up" -eq 3 ]; then
    point "$port" $((port + 1)) $((port + 2))
    echo "They were running already (data in $data)."
    exit 0
  elif [ "$up" -gt 0 ]; then
    echo "serve.sh: some of the ports $port..$((port + 2)) are taken by something else; pick others with --port" >&2
    exit 1
  fi
fi

mkdir -p "$data/db" "$data/saves" "$data/run"
chmod 700 "$data" "$data/db" "$data/saves"
run="$data/run"
pids=()
stop() {
  trap - EXIT INT TERM
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -f "$run"/*.pid "$run"/*.port
}
trap stop EXIT
trap 'exit 0' INT TERM

# start NAME PORT COMMAND...: runs a server and waits for its "listening
# <port>"; the port it took goes to $got.
start() {
  local name="$1" want="$2"; shift 2
  rm -f "$run/$name.port"
  "$@" --port "$want" --host "$host" --parent $$ > "$run/$name.port" </dev/null &
  local pid=$!
  pids+=("$pid")
  echo "$pid" > "$run/$name.pid"
  for _ in $(seq 1 200); do
    if grep -q '^listening ' "$run/$name.port" 2>/dev/null; then
      got="$(sed -n 's/^listening //p' "$run/$name.port" | head -n 1)"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "serve.sh: the $name server did not start" >&2
  exit 1
}

next() { [ "$port" -gt 0 ] && echo $((port + $1)) || echo 0; }
got=0
start database "$port" node "$here/tools/dbserver/server.js" --data "$data/db"
db_port="$got"
start save "$(next 1)" "$bin/vellmoor_savesrv" --data "$data/saves"
save_port="$got"
time_args=(--feed "$here/tools/services/feed/moregames.xml" --feed-pictures "$here/tools/services/feed/icons")
[ -n "$day" ] && time_args+=(--day "$day")
start time "$(next 2)" "$bin/vellmoor_timesrv" "${time_args[@]}"
time_port="$got"
point "$db_port" "$save_port" "$time_port"
echo "Data in $data. Ctrl-C stops the services."
echo "ready"

if [ "$stay" -eq 0 ] && [ ! -t 0 ]; then
  # Ends with the standard input (a test that dies takes the services along).
  exec 3<&0
  ( while read -r _ <&3; do :; done; kill -TERM $$ 2>/dev/null ) &
fi
set +e
wait -n "${pids[@]}"
echo "serve.sh: a server ended; stopping the others" >&2
exit 1
