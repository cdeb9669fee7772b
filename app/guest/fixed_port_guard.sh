#!/usr/bin/env bash
# The guest end-to-end sessions reach only the devcloud they start themselves: on a network of
# their own (a new network namespace, so that neither a devcloud of scripts/run nor the tests of
# other builds on this machine meet them), a listener holds the booth's fixed devcloud port and
# records every connection; the sessions must pass and the listener must see none.
#   fixed_port_guard.sh PORT TEST_PROGRAM [TEST ARGUMENTS...]
# Exits 77 (skipped) where no network namespace can be made (not root, no unshare).
set -euo pipefail
if [ "${MIVO_OWN_NETWORK:-}" != 1 ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "no network namespace can be made here (needs root and unshare): skipped"
    exit 77
  fi
  MIVO_OWN_NETWORK=1 exec unshare -n -- bash "$0" "$@"
fi
port=$1
shift
ip link set lo up
work=$(mktemp -d)
trap 'kill "$listener" 2>/dev/null || true; rm -rf "$work"' EXIT
python3 - "$port" "$work/connections" "$work/listening" <<'PY' &
import socket, sys, datetime
port, record, ready = int(sys.argv[1]), sys.argv[2], sys.argv[3]
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(64)
open(ready, "w").close()
while True:
    connection, peer = server.accept()
    connection.settimeout(0.5)
    try:
        first = connection.recv(200).split(b"\r\n")[0].decode("latin-1")
    except OSError:
        first = ""
    with open(record, "a") as out:
        out.write("%s connection from %s:%d: %s\n" % (datetime.datetime.now().isoformat(), peer[0], peer[1], first))
    connection.close()
PY
listener=$!
for _ in $(seq 1 100); do
  [ -e "$work/listening" ] && break
  sleep 0.1
done
[ -e "$work/listening" ] || { echo "the listener on 127.0.0.1:$port did not start"; exit 1; }
status=0
"$@" || status=$?
# A connection made just before the end is written down once its first line is read.
sleep 1
if [ -s "$work/connections" ]; then
  echo "FAIL: the tests reached the fixed devcloud port 127.0.0.1:$port:"
  cat "$work/connections"
  exit 1
fi
echo "No connection reached 127.0.0.1:$port."
exit "$status"
