# Sourced by the benchmarks: a private Firebird server of their own (root
# folder, firebird.conf, port on 127.0.0.1, security database), never the
# system's service. After start_private_server: $server_port, $server_root,
# $server_password; stop_private_server ends it.
server_password=benchSrv1

start_private_server() {
  local system=/usr/lib/x86_64-linux-gnu/firebird/3.0
  server_root=$(mktemp -d /tmp/krk-bench-server.XXXXXX)
  mkdir -p "$server_root/lib" "$server_root/lock" "$server_root/data"
  for name in plugins firebird.msg plugins.conf; do ln -s "$system/$name" "$server_root/$name"; done
  ln -s "$(readlink -f "$system/lib/libib_util.so")" "$server_root/lib/libib_util.so"
  cp -r "$system/intl" "$server_root/intl"
  server_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  printf 'RemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %s\nServerMode = Super\n' \
    "$server_port" "$server_root/security3.fdb" > "$server_root/firebird.conf"
  (
    cd "$server_root"
    export FIREBIRD="$server_root" FIREBIRD_LOCK="$server_root/lock"
    echo "CREATE DATABASE '$server_root/security3.fdb';" | isql-fb -q
    isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$server_root/security3.fdb"
    echo "CREATE USER SYSDBA PASSWORD '$server_password' USING PLUGIN Srp; COMMIT;" |
      isql-fb -q -user SYSDBA "$server_root/security3.fdb"
  ) >"$server_root/setup.txt" 2>&1
  (cd "$server_root" && FIREBIRD="$server_root" FIREBIRD_LOCK="$server_root/lock" exec /usr/sbin/firebird) \
    >"$server_root/server.txt" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$server_port") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "the private server did not start" >&2
  return 1
}

stop_private_server() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ -n "${server_root:-}" ] && rm -rf "$server_root"
}
