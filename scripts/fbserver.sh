#!/usr/bin/env bash
# Starts or stops the Firebird 3 server on 127.0.0.1:3050 for the tests (no init system needed).
# "start" prints the environment the tests read, as shell assignments.
set -euo pipefail
RUN_DIR="${VALDRIN_FBSERVER_RUN:-/tmp/valdrin-fbserver}"
PWFILE=/etc/firebird/3.0/SYSDBA.password

port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

case "${1:-}" in
start)
  mkdir -p "$RUN_DIR/databases"
  chown firebird:firebird "$RUN_DIR" "$RUN_DIR/databases"
  if ! port_open; then
    echo "export VALDRIN_FBSERVER_STARTED=1"
    # As Debian's service starts it: its own user, working folder "/".
    (cd / && su -s /bin/sh firebird -c "cd / && exec /usr/sbin/fbguard -daemon -forever")
    for _ in $(seq 1 100); do port_open && break; sleep 0.1; done
    port_open || { echo "Firebird server did not start" >&2; exit 1; }
  fi
  # The SYSDBA password is generated when the package is installed.
  password="${VALDRIN_TEST_SERVER_PASSWORD:-$(sed -n 's/^ISC_PASSWORD="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$PWFILE")}"
  echo "export VALDRIN_TEST_SERVER_HOST=127.0.0.1"
  echo "export VALDRIN_TEST_SERVER_USER=SYSDBA"
  echo "export VALDRIN_TEST_SERVER_PASSWORD='$password'"
  echo "export VALDRIN_TEST_SERVER_DIR=$RUN_DIR/databases"
  ;;
stop)
  # The guard first, or it restarts the server it watches.
  pkill -x fbguard 2>/dev/null || true
  pkill -x firebird 2>/dev/null || true
  for _ in $(seq 1 50); do port_open || break; sleep 0.1; done
  rm -rf "$RUN_DIR/databases"
  ;;
*)
  echo "usage: $0 start|stop" >&2
  exit 2
  ;;
esac
