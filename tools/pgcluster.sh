#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL cluster and removes the cluster afterwards,
# also when the command fails or the script is interrupted.
#
#   tools/pgcluster.sh <command> [args...]   exit code: the command's (125: no cluster)
#   tools/pgcluster.sh --check               exit 0 when the server programs are installed
#
# The cluster lives in a new temporary folder, listens only on a Unix socket in that folder
# (no TCP port); its superuser "hotel_test" creates the databases the tests need. The command
# finds it in HOTEL_TEST_PG (a libpq connection string of the maintenance database "postgres")
# and HOTEL_TEST_PG_DIR (the folder). The folder is private to its owner, so local connections need
# no password, but for the role hotel_password (see below). Run as root, the server runs as the
# user nobody (PostgreSQL refuses root).
# The cluster does not sync to disk: it is thrown away at the end.
set -uo pipefail

pg_bindir() {
  local d
  # Debian keeps the server programs out of PATH; a link in PATH leads to their folder.
  for d in "$(dirname "$(readlink -f "$(command -v initdb || echo /nonexistent)")")" \
           $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then
      echo "$d"
      return 0
    fi
  done
  return 1
}

if [ "${1:-}" = "--check" ]; then
  pg_bindir >/dev/null
  exit $?
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...] | --check" >&2
  exit 2
fi

BIN=$(pg_bindir) || { echo "pgcluster: PostgreSQL server programs not found" >&2; exit 125; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

PGROOT=$(mktemp -d "${TMPDIR:-/tmp}/hotel-pg.XXXXXX") || exit 125
[ "$(id -u)" -eq 0 ] && chown nobody: "$PGROOT"
chmod 700 "$PGROOT"

cleanup() {
  trap - EXIT INT TERM HUP
  local pid i
  pid=$(head -n 1 "$PGROOT/data/postmaster.pid" 2>/dev/null)
  if [ -n "$pid" ]; then
    as_owner "$BIN/pg_ctl" stop -D "$PGROOT/data" -m immediate -w -t 20 >/dev/null 2>&1
    # pg_ctl returns once the pid file is gone, a moment before the server has ended
    for i in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
  fi
  rm -rf "$PGROOT"
}
child=
on_signal() {
  # the command goes first, so that it does not see its server vanish under it
  [ -n "$child" ] && kill -TERM "$child" 2>/dev/null && wait "$child"
  exit "$1"
}
trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP

start_cluster() {
  # the server needs to reach its folder from a readable working directory
  cd / || return 1
  as_owner "$BIN/initdb" -D "$PGROOT/data" -U hotel_test --auth=trust --encoding=UTF8 \
    --locale=C.UTF-8 --no-sync >"$PGROOT/initdb.log" 2>&1 || return 1
  # the role hotel_password, made by the tests of a login refused for want of a password, must give
  # one; every other role is trusted
  as_owner sed -i '1i local all hotel_password scram-sha-256' "$PGROOT/data/pg_hba.conf" || return 1
  as_owner "$BIN/pg_ctl" start -D "$PGROOT/data" -w -t 60 -l "$PGROOT/server.log" \
    -o "-c listen_addresses='' -k '$PGROOT' -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    >/dev/null 2>&1
}

here=$PWD
if ! start_cluster; then
  echo "pgcluster: the PostgreSQL test cluster did not start:" >&2
  tail -n 20 "$PGROOT/initdb.log" "$PGROOT/server.log" >&2 2>/dev/null
  exit 125
fi
cd "$here" || exit 125

export HOTEL_TEST_PG="host=$PGROOT port=5432 dbname=postgres user=hotel_test"
export HOTEL_TEST_PG_DIR="$PGROOT"
# in the background, so that a signal reaches the traps at once
"$@" <&0 &
child=$!
wait "$child"
exit $?
