#!/usr/bin/env bash
# A throw-away PostgreSQL server for the score server's tests and benchmark, on loopback only.
#   postgres-scratch.sh start STATE   initdb in a new temp directory, start on a free port, and write the
#                                     connection URL (with a random password) to STATE.url, mode 600
#   postgres-scratch.sh stop STATE    stop that server and remove its directory
# PostgreSQL refuses to run as root, so under root the server runs as the postgres user.
set -euo pipefail
cmd=$1
state=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [[ -f "$state.dir" ]] || return 0
  local dir
  dir=$(cat "$state.dir")
  if [[ -f "$dir/data/postmaster.pid" ]]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  rm -f "$state.dir" "$state.url"
}

case "$cmd" in
  start)
    stop
    dir=$(mktemp -d /tmp/cc-scores-pg.XXXXXX)
    echo "$dir" >"$state.dir"
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    umask 077
    printf '%s\n' "$password" >"$dir/pwfile"
    [[ $(id -u) -eq 0 ]] && chown -R postgres: "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U scores --pwfile="$dir/pwfile" --auth=scram-sha-256 \
      -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; exit 1; }
    rm -f "$dir/pwfile"
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$((20000 + RANDOM % 20000))
      if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start \
          -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=60 -c shared_buffers=32MB" \
          >/dev/null 2>&1; then
        printf 'postgresql://scores:%s@127.0.0.1:%s/postgres\n' "$password" "$port" >"$state.url"
        exit 0
      fi
    done
    cat "$dir/server.log" >&2
    exit 1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start|stop STATE" >&2
    exit 2
    ;;
esac
