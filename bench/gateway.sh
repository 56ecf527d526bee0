#!/usr/bin/env bash
# The gateway against nginx doing the same job, and against the upstream reached directly, all
# measured in this run on loopback:
#   - small JSON API replies forwarded with the session's bearer token (wrk: req/s, p50, p99);
#   - a 1 GiB streamed download (curl: MB/s) and the gateway's peak resident memory during it;
#   - the web client's files (index.html and the largest script) against nginx serving them,
#     through the gateway's embedded build and through its folder road;
#   - 8 MiB ranged reads of a picked file against nginx serving the same file;
#   - listings of 100 KiB, 2 MiB and 15 MiB, plain (no "\" or "%"), escaped (line breaks and
#     quotes in descriptions, percent-encoded thumbnail addresses) and plain but for one value
#     percent-encoded nine levels deep: the CPU each reply costs the gateway against its own plain
#     reply and against nginx, one 15 MiB reply's time and peak memory, and the resident memory
#     left after loads of them four at a time.
# The upstream is an nginx serving static files that refuses API requests without the bearer
# token, so both proxies must add it. nginx runs unprivileged in the foreground from a
# temporary prefix. The reference is sized to the machine: the nginx serving the files runs a
# worker per core, the proxy as many workers as the gateway has I/O threads (one per core), and
# wrk gets about a third of the cores, so that the client is not what bounds a row; each row
# prints the client's CPU and is marked when the client was near its bound all the same.
# The request loads run in rounds, every target once per round, and the table gives each
# figure's median over the rounds: one run's ratio moves by about ±0.15 on a machine doing
# anything else. Knobs: BENCH_SECONDS (5), BENCH_ROUNDS (3), BENCH_CONNECTIONS (32),
# BENCH_THREADS (a third of the cores, at least 2), BENCH_GATEWAY_THREADS (one per core),
# BUILD (build); BENCH_BEFORE=<harbex-gateway-bench of another build> measures that build beside
# this one in the same rounds (rows "before"); BENCH_LISTINGS=0 leaves the listings out;
# BENCH_KEEP=1 keeps the temporary folder (nginx's error logs).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${BENCH_SECONDS:-5}
rounds=${BENCH_ROUNDS:-3}
connections=${BENCH_CONNECTIONS:-32}
cores=$(nproc)
threads=${BENCH_THREADS:-$(((cores + 2) / 3 > 2 ? (cores + 2) / 3 : 2))}
gw_threads=${BENCH_GATEWAY_THREADS:-$cores}
before_bin=${BENCH_BEFORE:-}
listings=${BENCH_LISTINGS:-1}
build=${BUILD:-build}
token=bench-access-token-0123456789
secret=bench-gateway-secret-0123456789
big_size=$((1024 * 1024 * 1024))
pick_size=$((64 * 1024 * 1024))

for tool in nginx wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "gateway bench: $tool is missing (run scripts/setup)" >&2; exit 1; }
done

bench/build-programs harbex-gateway-bench
gateway_bin=$build/bench/harbex-gateway-bench

tmp=$(mktemp -d)
pids=()
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${BENCH_KEEP:-}" ] || rm -rf "$tmp"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Polls until the URL answers at all (a server another process starts); bounded.
wait_up() {
  for _ in $(seq 1 200); do
    curl -s -o /dev/null --max-time 1 "$1" && return 0
    sleep 0.05
  done
  echo "gateway bench: nothing answers at $1" >&2
  exit 1
}

# --- the files --------------------------------------------------------------------------------
mkdir -p "$tmp/www/harbex/api/v1" "$tmp/web"
# A listing reply as the service sends it: the envelope around a page of entries.
python3 - "$tmp/www/harbex/api/v1/files.json" <<'PY'
import json, sys
items = [{"id": f"nd_{i:08d}", "name": f"季度报告-{i}.docx", "type": "file", "size": 1048576 + i,
          "md5": "9e107d9d372bb6826bd81d3542a419d6", "updated_at": 1765000000000 + i,
          "owner": {"id": "us_00000001", "name": "演示用户"}} for i in range(4)]
reply = {"code": 0, "message": "ok", "data": {"items": items, "total": 4, "next": None},
         "request_id": "rq_bench"}
open(sys.argv[1], "w").write(json.dumps(reply, ensure_ascii=False))
PY
# Listings as the service sends them, in three sizes and three spellings: plain, escaped (what
# descriptions and thumbnail addresses carry) and plain but for one thumbnail address encoded
# nine levels deep, as a value a member of a shared folder picks can be.
python3 - "$tmp/www/harbex/api/v1" <<'PY'
import json, sys
folder = sys.argv[1]
def listing(size, kind):
    items, i, total = [], 0, 200
    while total < size:
        item = {"id": f"nd_{i:08d}", "name": f"季度报告-{i}.docx", "type": "file",
                "size": 1048576 + i, "md5": "9e107d9d372bb6826bd81d3542a419d6",
                "updated_at": 1765000000000 + i, "owner": {"id": "us_00000001", "name": "演示用户"},
                "description": f"第{i}版 审阅后定稿", "thumbnail": f"https://cdn.example/t/{i}.png"}
        if kind == "escaped":
            item["description"] = f"第{i}版\n\"审阅\"后定稿\t见附件"
            item["thumbnail"] = f"https://cdn.example/t/%E5%AD%A3%E5%BA%A6{i}.png?sig=a%2Fb%3D"
        items.append(item)
        total += len(json.dumps(item, ensure_ascii=False).encode()) + 1
        i += 1
    if kind == "deep":
        items[len(items) // 2]["thumbnail"] = "https://cdn.example/t/a" + "%25" * 8 + "2F.png"
    return {"code": 0, "message": "ok", "data": {"items": items, "total": len(items), "next": None},
            "request_id": "rq_bench"}
for label, size in (("100k", 100 * 1024), ("2m", 2 * 1024 * 1024), ("15m", 15 * 1024 * 1024)):
    for kind in ("plain", "escaped", "deep"):
        text = json.dumps(listing(size, kind), ensure_ascii=False)
        assert kind == "plain" or "%" in text or "\\" in text
        assert kind != "plain" or ("%" not in text and "\\" not in text)
        open(f"{folder}/list-{label}-{kind}.json", "w").write(text)
PY
truncate -s "$big_size" "$tmp/www/harbex/api/v1/download.bin"
head -c "$pick_size" /dev/urandom >"$tmp/www/pick.bin"
[ -f apps/web/dist/index.html ] || npm run build >/dev/null
cp -r apps/web/dist/. "$tmp/web/"
asset=$(cd "$tmp/web" && find assets -name '*.js' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2)

# --- nginx: the upstream and the proxy --------------------------------------------------------
up_port=$(free_port)
px_port=$(free_port)
nginx_common() {
  cat <<EOF
daemon off;
pid $1/nginx.pid;
error_log $1/error.log warn;
worker_processes $2;
events { worker_connections 4096; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $1/body;
  proxy_temp_path $1/proxy;
  fastcgi_temp_path $1/fastcgi;
  uwsgi_temp_path $1/uwsgi;
  scgi_temp_path $1/scgi;
EOF
}
mkdir -p "$tmp/up" "$tmp/px"
{
  nginx_common "$tmp/up" "$cores"
  cat <<EOF
  server {
    listen 127.0.0.1:$up_port;
    root $tmp/www;
    location /harbex/api/ {
      if (\$http_authorization != "Bearer $token") { return 401; }
    }
    location /harbex/ { alias $tmp/web/; }
  }
}
EOF
} >"$tmp/up/nginx.conf"
# The proxy does the gateway's job for API paths: the bearer token added, cookies dropped,
# upstream connections kept alive, large replies streamed instead of spooled to disk. Its
# buffers are 64 KiB: with the default pages of 4 KiB one stream keeps a worker busy at about
# 0.6 GB/s, and a tuned nginx is the fairer reference.
{
  nginx_common "$tmp/px" "$gw_threads"
  cat <<EOF
  upstream service { server 127.0.0.1:$up_port; keepalive 64; }
  server {
    listen 127.0.0.1:$px_port;
    location /harbex/api/ {
      proxy_pass http://service;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Cookie "";
      proxy_set_header Authorization "Bearer $token";
      proxy_max_temp_file_size 0;
      proxy_buffer_size 64k;
      proxy_buffers 8 64k;
      proxy_busy_buffers_size 128k;
    }
  }
}
EOF
} >"$tmp/px/nginx.conf"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$tmp"
  chown -R nobody:nogroup "$tmp/up" "$tmp/px"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
for side in up px; do
  "${as_user[@]}" nginx -p "$tmp/$side" -c "$tmp/$side/nginx.conf" -e "$tmp/$side/error.log" &
  pids+=($!)
done

# --- the gateways -----------------------------------------------------------------------------
# Two of them: one serving the web build compiled into it, as the shell does for its users, and
# one serving the build from a folder, as an installed resource folder is served. Only the first
# is measured on the API.
start_gateway() {  # name [options...]: starts one, waits for its port
  local name=$1
  shift
  local bin=$gateway_bin
  [ "$name" = before ] && bin=$before_bin
  "$bin" --io-threads "$gw_threads" --api "http://127.0.0.1:$up_port" --secret "$secret" --token "$token" "$@" \
    >"$tmp/$name.out" 2>"$tmp/$name.err" &
  pids+=($!)
  for _ in $(seq 1 200); do grep -q '^port=' "$tmp/$name.out" && break; sleep 0.05; done
  if ! grep -q '^port=' "$tmp/$name.out"; then
    echo "gateway bench: the gateway ($name) did not start" >&2
    cat "$tmp/$name.err" >&2
    exit 1
  fi
}
start_gateway gateway --embedded 1 --pick "$tmp/www/pick.bin"
gateway_pid=$!
start_gateway folder --web-root "$tmp/web"
folder_pid=$!
if [ -n "$before_bin" ]; then
  start_gateway before
  before_pid=$!
  bf_port=$(sed -n 's/^port=//p' "$tmp/before.out")
fi
gw_port=$(sed -n 's/^port=//p' "$tmp/gateway.out")
pick=$(sed -n 's/^pick=//p' "$tmp/gateway.out")
fd_port=$(sed -n 's/^port=//p' "$tmp/folder.out")
if [ -z "$pick" ]; then
  echo "gateway bench: the gateway gave no token for the picked file" >&2
  exit 1
fi

direct=http://127.0.0.1:$up_port
proxied=http://127.0.0.1:$px_port
gateway=http://127.0.0.1:$gw_port
folder=http://127.0.0.1:$fd_port
wait_up "$direct/"
wait_up "$proxied/"
wait_up "$gateway/harbex/"
wait_up "$folder/harbex/"

auth=(-H "Authorization: Bearer $token")
cookie=(-H "Cookie: harbex_gate=$secret")

# Every target must give the same bytes before it is timed.
check_same() {  # name reference-url url [curl args...]
  local name=$1 ref=$2 url=$3
  shift 3
  local a b
  a=$(curl -s --max-time 30 -w ' %{http_code}' "$@" "$ref" | md5sum)
  b=$(curl -s --max-time 30 -w ' %{http_code}' "$@" "$url" | md5sum)
  if [ "$a" != "$b" ]; then
    echo "gateway bench: $name differs between $ref and $url:" >&2
    curl -s -i "$@" "$url" | head -c 600 >&2
    echo >&2
    exit 1
  fi
}
# The gateway writes JSON it has scrubbed anew (keys sorted, no spaces): compare the values.
same_json() {  # url [curl args...] [--json-file the upstream's file]
  local url=$1 file=$tmp/www/harbex/api/v1/files.json
  shift
  local args=()
  while (($#)); do
    if [ "$1" = --json-file ]; then file=$2; shift 2; else args+=("$1"); shift; fi
  done
  if ! curl -sf --max-time 30 "${args[@]}" "$url" | python3 -c 'import json, sys
sys.exit(json.load(sys.stdin) != json.load(open(sys.argv[1])))' "$file"; then
    echo "gateway bench: the JSON reply through $url is not the upstream's" >&2
    exit 1
  fi
}
same_json "$gateway/harbex/api/v1/files.json" "${cookie[@]}"
same_json "$proxied/harbex/api/v1/files.json" "${cookie[@]}"
list_sizes=(100k 2m 15m)
list_kinds=(plain escaped deep)
if [ "$listings" = 1 ]; then
  for size in "${list_sizes[@]}"; do
    for kind in "${list_kinds[@]}"; do
      name=list-$size-$kind.json
      same_json "$gateway/harbex/api/v1/$name" "${cookie[@]}" --json-file "$tmp/www/harbex/api/v1/$name"
      same_json "$proxied/harbex/api/v1/$name" "${cookie[@]}" --json-file "$tmp/www/harbex/api/v1/$name"
      [ -n "$before_bin" ] && same_json "http://127.0.0.1:$bf_port/harbex/api/v1/$name" "${cookie[@]}" --json-file "$tmp/www/harbex/api/v1/$name"
    done
  done
fi
# The embedded build is the one in apps/web/dist when the program was built: a stale program
# shows here (rebuild it with bench/build-programs harbex-gateway-bench after npm run build).
for served in "$gateway" "$folder"; do
  check_same "index.html" "$direct/harbex/index.html" "$served/harbex/index.html"
  check_same "$asset" "$direct/harbex/$asset" "$served/harbex/$asset"
done
check_same "a range" "$direct/pick.bin" "$gateway/harbex/shell/file?token=$pick" "${cookie[@]}" -H "Range: bytes=8388608-16777215"
code=$(curl -s --max-time 30 -o /dev/null -w '%{http_code}' "$direct/harbex/api/v1/files.json")
[ "$code" = 401 ] || { echo "gateway bench: the upstream must refuse a request without the token" >&2; exit 1; }

# --- measuring --------------------------------------------------------------------------------
declare -A rps p50 p99 mbs cpu client
children() { cat "/proc/$1/task/"*/children; }
# The processes whose CPU time each row counts: one nginx's master and workers, or the gateway.
up_pids="${pids[0]} $(children "${pids[0]}")"
px_pids="${pids[1]} $(children "${pids[1]}")"
gw_pids=$gateway_pid
fd_pids=$folder_pid
bf_pids=${before_pid:-}
tick=$(getconf CLK_TCK)
ticks() {  # "pid pid…": CPU time (user + system) used so far by them, in clock ticks
  local t=0 p list
  read -r -a list <<<"$1"
  for p in "${list[@]}"; do
    t=$((t + $(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$p/stat")))
  done
  echo "$t"
}
note_cpu() {  # key ticks-before ticks-after wall-seconds: cores kept busy, as a percentage
  cpu[$1]=$(awk -v a="$2" -v b="$3" -v t="$tick" -v s="$4" 'BEGIN {printf "%.0f", (b - a) / t / s * 100}')
}
ms() {  # wrk's latency text ("512.00us", "2.31ms", "1.20s") in milliseconds
  awk -v t="$1" 'BEGIN {
    v = t + 0; u = t; sub(/^[0-9.]+/, "", u)
    if (u == "us") v /= 1000; else if (u == "s") v *= 1000; else if (u == "m") v *= 60000
    printf "%.2f", v }'
}
mb() {  # wrk's transfer text ("123.45MB", binary units) in decimal MB
  awk -v t="$1" 'BEGIN {
    v = t + 0; u = t; sub(/^[0-9.]+/, "", u)
    f = 1; if (u == "KB") f = 1024; else if (u == "MB") f = 1048576; else if (u == "GB") f = 1073741824
    printf "%.1f", v * f / 1e6 }'
}
measure() {  # key "server pids" connections url [wrk args...]
  local key=$1 server=$2 conns=$3 url=$4
  shift 4
  local t=$threads before
  ((conns < t)) && t=$conns
  wrk -t"$t" -c"$conns" -d1s --timeout 10s "$@" "$url" >/dev/null
  before=$(ticks "$server")
  # The subshell's waited-for children's CPU time is wrk's: the load generator's own share, which
  # says whether the client rather than the server bounds a row.
  (
    wrk -t"$t" -c"$conns" -d"${seconds}s" --timeout 10s --latency "$@" "$url" >"$tmp/wrk.out"
    awk '{ sub(/.*\) /, ""); print $14 + $15 }' "/proc/$BASHPID/stat" >"$tmp/wrk.ticks"
  )
  note_cpu "$key" "$before" "$(ticks "$server")" "$seconds"
  client[$key]=$(awk -v n="$(cat "$tmp/wrk.ticks")" -v t="$tick" -v s="$seconds" 'BEGIN {printf "%.0f", n / t / s * 100}')
  if grep -qE 'Non-2xx|Socket errors' "$tmp/wrk.out"; then
    echo "gateway bench: errors while measuring $key ($url):" >&2
    cat "$tmp/wrk.out" >&2
    exit 1
  fi
  rps[$key]=$(awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$tmp/wrk.out")
  p50[$key]=$(ms "$(awk '$1 == "50%" {print $2}' "$tmp/wrk.out")")
  p99[$key]=$(ms "$(awk '$1 == "99%" {print $2}' "$tmp/wrk.out")")
  mbs[$key]=$(mb "$(awk '/^Transfer\/sec:/ {print $2}' "$tmp/wrk.out")")
  for figure in rps p50 p99 mbs cpu client; do
    local -n one=$figure
    rounds_of["$figure.$key"]+="${one[$key]} "
  done
  if [ "$server" = "$gw_pids" ] && ((round == rounds)) && [[ $key != l.* ]]; then
    gw_rss+=("${key%.gateway} $(($(awk '/^VmRSS:/ {print $2}' "/proc/$gateway_pid/status") / 1024)) MiB")
  fi
}
declare -A rounds_of  # "figure.key": that figure of every round so far
median() {  # numbers separated by spaces
  tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
medians() {  # every measured figure becomes its median over the rounds
  local entry figure key
  for entry in "${!rounds_of[@]}"; do
    figure=${entry%%.*}
    key=${entry#*.}
    local -n all=$figure
    # shellcheck disable=SC2034  # a name for the figure's table, which the rows read
    all["$key"]=$(median "${rounds_of[$entry]}")
  done
}
gw_rss=()
# One 1 GiB stream at a time with curl (which reads far faster than wrk's small reads).
download() {  # key "server pids" url [curl args...]
  local key=$1 server=$2 url=$3 out code size secs before
  shift 3
  before=$(ticks "$server")
  out=$(curl -s --max-time 300 -o /dev/null -w '%{http_code} %{size_download} %{time_total}' "$@" "$url")
  read -r code size secs <<<"$out"
  note_cpu "$key" "$before" "$(ticks "$server")" "$secs"
  if [ "$code" != 200 ] || [ "$size" != "$big_size" ]; then
    echo "gateway bench: the download through $url gave $code with $size bytes" >&2
    exit 1
  fi
  mbs[$key]=$(awk -v s="$size" -v t="$secs" 'BEGIN {printf "%.1f", s / t / 1e6}')
}

echo "gateway bench: ${seconds}s per run, $rounds rounds, $connections connections, $threads wrk threads, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
# The downloads come first, so that the gateway's peak memory is that of a fresh gateway
# streaming, not what its allocator kept from the load below. The file is read once before, so
# that every stream is served from the page cache.
cat "$tmp/www/harbex/api/v1/download.bin" >/dev/null
download big.direct "$up_pids" "$direct/harbex/api/v1/download.bin" "${auth[@]}"
download big.nginx "$px_pids" "$proxied/harbex/api/v1/download.bin"
rss_before=$(awk '/^VmRSS:/ {print $2}' "/proc/$gateway_pid/status")
echo 5 >"/proc/$gateway_pid/clear_refs"  # restarts the peak (VmHWM) at the current size
download big.gateway "$gw_pids" "$gateway/harbex/api/v1/download.bin" "${cookie[@]}"
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$gateway_pid/status")

export RANGE_FILE_SIZE=$pick_size
for ((round = 1; round <= rounds; round++)); do
  measure api.direct "$up_pids" "$connections" "$direct/harbex/api/v1/files.json" "${cookie[@]}" "${auth[@]}"
  measure api.nginx "$px_pids" "$connections" "$proxied/harbex/api/v1/files.json" "${cookie[@]}"
  measure api.gateway "$gw_pids" "$connections" "$gateway/harbex/api/v1/files.json" "${cookie[@]}"
  [ -n "$before_bin" ] && measure api.before "$bf_pids" "$connections" "http://127.0.0.1:$bf_port/harbex/api/v1/files.json" "${cookie[@]}"
  measure index.nginx "$up_pids" "$connections" "$direct/harbex/index.html"
  measure index.gateway "$gw_pids" "$connections" "$gateway/harbex/index.html"
  measure index.folder "$fd_pids" "$connections" "$folder/harbex/index.html"
  measure asset.nginx "$up_pids" "$connections" "$direct/harbex/$asset"
  measure asset.gateway "$gw_pids" "$connections" "$gateway/harbex/$asset"
  measure asset.folder "$fd_pids" "$connections" "$folder/harbex/$asset"
  measure range.nginx "$up_pids" 4 "$direct/pick.bin" -s bench/gateway/ranges.lua
  measure range.gateway "$gw_pids" 4 "$gateway/harbex/shell/file?token=$pick" -s bench/gateway/ranges.lua "${cookie[@]}"
done

# One 15 MiB reply at a time: how long it takes and how much the gateway holds for it.
declare -A one_ms one_peak
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
one_reply() {  # key pid url
  local key=$1 pid=$2 url=$3 base best=""
  base=$(rss_kib "$pid")
  echo 5 >"/proc/$pid/clear_refs"
  for _ in 1 2 3; do
    local t
    t=$(curl -s -o /dev/null --max-time 60 -w '%{time_total}' "${cookie[@]}" "$url")
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { if (b == "" || a < b) print a; else print b }')
  done
  one_ms[$key]=$(awk -v t="$best" 'BEGIN {printf "%.0f", t * 1000}')
  one_peak[$key]=$((($(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status") - base) / 1024))
}
if [ "$listings" = 1 ]; then
  list_rss_start=$(rss_kib "$gateway_pid")
  [ -n "$before_bin" ] && before_rss_start=$(rss_kib "$before_pid")
  for kind in "${list_kinds[@]}"; do
    one_reply "15m.$kind.gateway" "$gateway_pid" "$gateway/harbex/api/v1/list-15m-$kind.json"
    [ -n "$before_bin" ] && one_reply "15m.$kind.before" "$before_pid" "http://127.0.0.1:$bf_port/harbex/api/v1/list-15m-$kind.json"
    one_reply "15m.$kind.nginx" "${pids[1]}" "$proxied/harbex/api/v1/list-15m-$kind.json"
  done
  for ((round = 1; round <= rounds; round++)); do
    for size in "${list_sizes[@]}"; do
      conns=$connections
      [ "$size" = 2m ] && conns=8
      [ "$size" = 15m ] && conns=4  # four at a time, as the memory target says
      for kind in "${list_kinds[@]}"; do
        name=list-$size-$kind.json
        measure "l.$size.$kind.gateway" "$gw_pids" "$conns" "$gateway/harbex/api/v1/$name" "${cookie[@]}"
        [ -n "$before_bin" ] && measure "l.$size.$kind.before" "$bf_pids" "$conns" "http://127.0.0.1:$bf_port/harbex/api/v1/$name" "${cookie[@]}"
        measure "l.$size.$kind.nginx" "$px_pids" "$conns" "$proxied/harbex/api/v1/$name" "${cookie[@]}"
      done
    done
  done
  list_peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$gateway_pid/status")
  sleep 2  # what is given back comes back within a moment
  list_rss_end=$(rss_kib "$gateway_pid")
  [ -n "$before_bin" ] && before_rss_end=$(rss_kib "$before_pid")
fi
medians

# --- the table --------------------------------------------------------------------------------
line() { printf '%-22s %-8s %9s %8s %8s %9s %5s %5s %-6s| %7s %7s %7s %8s\n' "$@"; }
client_bound() {  # key: "client" when wrk was within 10 % of all its threads busy
  awk -v c="${client[$1]:-0}" -v t="$threads" 'BEGIN { if (c >= 90 * t) print "client"; else print "" }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
row() {  # case via key [reference-key...]
  local what=$1 via=$2 key=$3 nginx_key=${4:-} direct_key=${5:-}
  local r_rps="" r_p99="" r_mbs="" d_rps=""
  if [ -n "$nginx_key" ]; then
    [ -n "${rps[$key]:-}" ] && r_rps=$(ratio "${rps[$key]}" "${rps[$nginx_key]}")
    [ -n "${p99[$key]:-}" ] && r_p99=$(ratio "${p99[$key]}" "${p99[$nginx_key]}")
    r_mbs=$(ratio "${mbs[$key]}" "${mbs[$nginx_key]}")
  fi
  if [ -n "$direct_key" ]; then
    if [ -n "${rps[$key]:-}" ]; then d_rps=$(ratio "${rps[$key]}" "${rps[$direct_key]}")
    else d_rps=$(ratio "${mbs[$key]}" "${mbs[$direct_key]}"); fi
  fi
  line "$what" "$via" "${rps[$key]:--}" "${p50[$key]:--}" "${p99[$key]:--}" \
    "${mbs[$key]}" "${cpu[$key]}" "${client[$key]:--}" "$(client_bound "$key")" "${r_rps:--}" "${r_p99:--}" "${r_mbs:--}" "${d_rps:--}"
}
echo
line case via req/s p50/ms p99/ms MB/s cpu% wrk% bound 'req/s÷' 'p99÷' 'MB/s÷' '÷direct'
line '' '' '' '' '' '' '' '' '' nginx nginx nginx ''
row "API JSON $(stat -c %s "$tmp/www/harbex/api/v1/files.json") B" direct api.direct
row "" nginx api.nginx "" api.direct
row "" gateway api.gateway api.nginx api.direct
[ -n "$before_bin" ] && row "" before api.before api.nginx api.direct
row "index.html" nginx index.nginx
row "" gateway index.gateway index.nginx
row "" folder index.folder index.nginx
row "script $((($(stat -c %s "$tmp/web/$asset") + 512) / 1024)) KiB" nginx asset.nginx
row "" gateway asset.gateway asset.nginx
row "" folder asset.folder asset.nginx
row "8 MiB ranges (4 conn)" nginx range.nginx
row "" gateway range.gateway range.nginx
row "1 GiB stream (1 conn)" direct big.direct
row "" nginx big.nginx "" big.direct
row "" gateway big.gateway big.nginx big.direct
echo
echo "gateway: the web build compiled in (as users run it); folder: the build served from a resource folder (share/harbex-desktop/web)"
echo "req/s, p50, p99, MB/s and cpu% of the request loads: the median of $rounds rounds, each target once per round"
echo "cpu%: the server's processes (nginx: master and workers), 100 = one core busy"
echo "wrk%: the load generator itself ($threads threads); bound \"client\": it was near $((threads * 100)), so the client, not the server, bounds the row"
echo "nginx: the files from $cores workers (one per core), the proxy with $gw_threads workers, as many as the gateway has I/O threads"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "gateway resident memory: $((rss_before / 1024)) MiB before the 1 GiB download, peak $((peak / 1024)) MiB during it"
printf -v after '%s, ' "${gw_rss[@]}"
echo "gateway resident memory after each load: ${after%, }"

if [ "$listings" = 1 ]; then
  cpu_ms() {  # key: the server's CPU time per reply, in milliseconds
    awk -v c="${cpu[$1]:-0}" -v r="${rps[$1]:-0}" 'BEGIN { if (r > 0) printf "%.2f", c / 100 / r * 1000; else printf "-" }'
  }
  lline() { printf '%-14s %-8s %9s %9s %7s %7s %7s %5s %-6s\n' "$@"; }
  echo
  echo "listings (connections: 100 KiB $connections, 2 MiB 8, 15 MiB 4)"
  lline case via req/s cpu-ms 'cpu÷' 'req/s÷' 'cpu÷' wrk% bound
  lline '' '' '' /reply plain nginx nginx '' ''
  vias=(gateway)
  [ -n "$before_bin" ] && vias+=(before)
  vias+=(nginx)
  for size in "${list_sizes[@]}"; do
    for kind in "${list_kinds[@]}"; do
      for via in "${vias[@]}"; do
        key=l.$size.$kind.$via
        own=$(ratio "$(cpu_ms "$key")" "$(cpu_ms "l.$size.plain.$via")")
        vs_rps=$(ratio "${rps[$key]}" "${rps[l.$size.$kind.nginx]}")
        vs_cpu=$(ratio "$(cpu_ms "$key")" "$(cpu_ms "l.$size.$kind.nginx")")
        lline "$size $kind" "$via" "${rps[$key]}" "$(cpu_ms "$key")" "$own" "$vs_rps" "$vs_cpu" "${client[$key]}" "$(client_bound "$key")"
      done
    done
  done
  if [ -n "$before_bin" ]; then
    echo
    for size in "${list_sizes[@]}"; do
      for kind in "${list_kinds[@]}"; do
        echo "$size $kind: CPU per reply ÷ before: $(ratio "$(cpu_ms "l.$size.$kind.gateway")" "$(cpu_ms "l.$size.$kind.before")"), req/s ÷ before: $(ratio "${rps[l.$size.$kind.gateway]}" "${rps[l.$size.$kind.before]}")"
      done
    done
  fi
  echo
  for kind in "${list_kinds[@]}"; do
    printf '15 MiB %-7s one reply: gateway %s ms, peak +%s MiB' "$kind" "${one_ms[15m.$kind.gateway]}" "${one_peak[15m.$kind.gateway]}"
    [ -n "$before_bin" ] && printf '; before %s ms, peak +%s MiB' "${one_ms[15m.$kind.before]}" "${one_peak[15m.$kind.before]}"
    printf '; nginx %s ms\n' "${one_ms[15m.$kind.nginx]}"
  done
  echo "gateway resident memory over the listing loads: $((list_rss_start / 1024)) MiB before, peak $((list_peak / 1024)) MiB, $((list_rss_end / 1024)) MiB 2 s after"
  [ -n "$before_bin" ] && echo "before's resident memory over the listing loads: $((before_rss_start / 1024)) MiB before, $((before_rss_end / 1024)) MiB 2 s after"
fi

# The gateway's targets, judged on this run's figures.
verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo missed; fi; }
api_share=$(ratio "${rps[api.gateway]}" "${rps[api.nginx]}")
api_p99=$(ratio "${p99[api.gateway]}" "${p99[api.nginx]}")
echo "target: API req/s ≥ 1.00 × nginx: $api_share, $(verdict "$api_share >= 1.0")"
echo "target: API p99 ≤ 1.00 × nginx: $api_p99, $(verdict "$api_p99 <= 1.0")"
echo "target: small JSON req/s ≥ 0.95 × an nginx proxy with $gw_threads workers: $api_share, $(verdict "$api_share >= 0.95")"
if [ "$listings" = 1 ]; then
  grown=$(((list_rss_end - list_rss_start) / 1024))
  echo "target: resident memory after the listing loads within 64 MiB of before them: +$grown MiB, $(verdict "$grown <= 64")"
  for size in "${list_sizes[@]}"; do
    deep=$(ratio "$(cpu_ms "l.$size.deep.gateway")" "$(cpu_ms "l.$size.plain.gateway")")
    echo "target: $size deep value CPU ≤ 1.20 × the plain reply's: $deep, $(verdict "$deep <= 1.2")"
  done
fi
for key in index asset; do
  share=$(ratio "${rps[$key.gateway]}" "${rps[$key.nginx]}")
  tail=$(ratio "${p99[$key.gateway]}" "${p99[$key.nginx]}")
  echo "target: $key req/s ≥ 0.80 × nginx: $share, $(verdict "$share >= 0.80"); p99 ≤ 2 × nginx: $tail, $(verdict "$tail <= 2.0")"
done
echo "target: streamed download ≥ 1000 MB/s: ${mbs[big.gateway]}, $(verdict "${mbs[big.gateway]} >= 1000")"
echo "target: peak memory during the download < 64 MiB: $((peak / 1024)) MiB, $(verdict "$peak < 65536")"
