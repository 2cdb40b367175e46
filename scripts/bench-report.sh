#!/usr/bin/env bash
# Builds Corvale, runs the benchmarks of the report once and prints one table in which every figure
# stands next to its floor, measured in the same run. The X11 figures use a private Xvfb server; those
# marked "app:" are of the real `corvale` program running there with a session bus and home of its own;
# those marked "wayland:" use a private headless sway (which needs root).
# Takes a few minutes; run it on an otherwise idle machine. With --no-build it runs the benchmarks
# of the existing build/ as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

[[ "${1:-}" == "--no-build" ]] || scripts/build.sh >&2

report_benchmarks=(
  'CopyToCommittedEntry' 'ReadCopiedDataWithXclip' 'SpawnTrivialProgram'
  'IdleMonitorPerMinute' 'IdleTimerFloorPerMinute'
  'ResidentMemoryOfTheStoreWithTenThousandRecords'
  'BM_LoadAndPublishTenThousandRecords' 'BM_LoadFloorRepositoryLoad' 'BM_LoadFloorReadDatabaseFile'
  'BM_TextSearchTenThousandRecords' 'BM_TextSearchFloorReadPayloadFiles' 'BM_TextSearchFloorMemmem'
  'BM_CommitOneRecordIntoTenThousand' 'BM_BareDatabaseCommitOneRowIntoTenThousand'
  'ApplicationCopyToCommittedEntry' 'ApplicationCopyFloorReadWithXclip'
  'ApplicationIdlePerMinute' 'ApplicationIdleFloorBareQtPerMinute'
  'ApplicationMemoryWithHistory' 'ApplicationMemoryFloorBareQt'
  'ApplicationStartToPopulatedQuickMenu' 'BM_StartupFloorBareQtProgram'
  'CommandListTenThousandEntries' 'CommandListFloorSqlite' 'CommandGetTenMegabyteEntry' 'CommandGetFloorCatPayload'
)
filter="^($(IFS='|'; echo "${report_benchmarks[*]}"))(/|\$)"

results=$(mktemp)
x11_results=$(mktemp)
wayland_results=$(mktemp)
trap 'rm -f "$results" "$x11_results" "$wayland_results"' EXIT
echo "bench-report: running the benchmarks" >&2
build/bin/CorvaleBenchmarks --benchmark_filter="$filter" --benchmark_format=json >"$x11_results"
# A program of its own: a process chooses its clipboard's display once.
build/bin/CorvaleWaylandBenchmarks --benchmark_format=json >"$wayland_results"
jq -s '{benchmarks: (.[0].benchmarks + .[1].benchmarks)}' "$x11_results" "$wayland_results" >"$results"

# One row per figure and floor: figure, its value, the floor, the floor's value, the unit.
jq -r '
  def find($pattern): [.benchmarks[] | select(.name | test($pattern))] | first;
  def milliseconds: if . == null then null
    else .real_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit]) end;
  def counter($name): if . == null then null else .[$name] end;
  def row($figure; $value; $floor; $floorValue; $unit): [$figure, $value, $floor, $floorValue, $unit];
  . as $run
  | def time($pattern): $run | find($pattern) | milliseconds;
    def count($pattern; $name): $run | find($pattern) | counter($name);
  [
    (["small text", "1 MB text", "10 MB image"] | to_entries[] |
      row("copy -> committed, \(.value)"; time("^CopyToCommittedEntry/.*:\(.key)/");
          "xclip -o of the same data"; time("^ReadCopiedDataWithXclip/.*:\(.key)/"); "ms")),
    (["small text", "1 MB text", "10 MB image"] | to_entries[] |
      row("wayland: helper read, \(.value)"; time("^WaylandReadWithCaptureHelper/.*:\(.key)/");
          "wl-paste of the same data"; time("^WaylandReadWithWlPaste/.*:\(.key)/"); "ms"),
      row("wayland: helper read CPU, \(.value)";
          count("^WaylandReadWithCaptureHelper/.*:\(.key)/"; "child_cpu_ms");
          "CPU of wl-paste, same data"; count("^WaylandReadWithWlPaste/.*:\(.key)/"; "child_cpu_ms"); "ms"),
      row("wayland: wl-copy -> committed, \(.value)"; time("^WaylandCopyToCommittedEntry/.*:\(.key)/");
          "wl-paste of the same data"; time("^WaylandReadWithWlPaste/.*:\(.key)/"); "ms")),
    row("copy -> committed, small text"; time("^CopyToCommittedEntry/.*:0/");
        "spawning a trivial process"; time("^SpawnTrivialProgram"); "ms"),
    row("idle monitor, CPU per minute (10 s window x 6)"; count("^IdleMonitorPerMinute"; "cpu_ms_per_min");
        "timer waking as often, CPU per minute"; count("^IdleTimerFloorPerMinute"; "cpu_ms_per_min"); "ms"),
    row("idle monitor, helper processes per minute"; count("^IdleMonitorPerMinute"; "helpers_per_min");
        "timer waking as often"; count("^IdleTimerFloorPerMinute"; "helpers_per_min"); "processes"),
    row("store memory, 10,000 records (resident)"; count("^ResidentMemoryOfTheStore"; "store_MB");
        "bytes of the entries previews and metadata"; count("^ResidentMemoryOfTheStore"; "entries_MB"); "MB"),
    row("load and publish 10,000 records"; time("^BM_LoadAndPublishTenThousandRecords");
        "repository load alone"; time("^BM_LoadFloorRepositoryLoad"); "ms"),
    row("load and publish 10,000 records"; time("^BM_LoadAndPublishTenThousandRecords");
        "reading the database file"; time("^BM_LoadFloorReadDatabaseFile"); "ms"),
    row("text search, 10,000 records of 1 KB"; time("^BM_TextSearchTenThousandRecords");
        "reading the same payload files"; time("^BM_TextSearchFloorReadPayloadFiles"); "ms"),
    row("text search, 10,000 records of 1 KB"; time("^BM_TextSearchTenThousandRecords");
        "memmem over the same bytes in memory"; time("^BM_TextSearchFloorMemmem"); "ms"),
    row("commit of one record into 10,000"; time("^BM_CommitOneRecordIntoTenThousand");
        "one SQLite commit, same pragmas"; time("^BM_BareDatabaseCommitOneRowIntoTenThousand"); "ms"),
    (["100 B text", "1 MB text", "5 MB PNG"] | to_entries[] |
      row("app: copy -> in its database, \(.value)"; time("^ApplicationCopyToCommittedEntry/.*:\(.key)/");
          "xclip -o of the same data"; time("^ApplicationCopyFloorReadWithXclip/.*:\(.key)/"); "ms"),
      row("app: CPU per capture with helpers, \(.value)";
          count("^ApplicationCopyToCommittedEntry/.*:\(.key)/"; "cpu_ms");
          "CPU of xclip -o, same data"; count("^ApplicationCopyFloorReadWithXclip/.*:\(.key)/"; "child_cpu_ms"); "ms")),
    row("app: idle CPU per minute (10 s window x 6)"; count("^ApplicationIdlePerMinute"; "cpu_ms_per_min");
        "bare Qt program idling"; count("^ApplicationIdleFloorBareQtPerMinute"; "cpu_ms_per_min"); "ms"),
    row("app: idle CPU per minute (10 s window x 6)"; count("^ApplicationIdlePerMinute"; "cpu_ms_per_min");
        "timer waking as often as the monitor"; count("^IdleTimerFloorPerMinute"; "cpu_ms_per_min"); "ms"),
    (["1,000", "10,000"] | .[] as $entries |
      row("app: memory (PSS), \($entries) entries";
          count("^ApplicationMemoryWithHistory/entries:\($entries | gsub(","; ""))/"; "pss_MB");
          "bare Qt Widgets program (PSS)"; count("^ApplicationMemoryFloorBareQt"; "pss_MB"); "MB"),
      row("app: anonymous memory (heap), \($entries) entries";
          count("^ApplicationMemoryWithHistory/entries:\($entries | gsub(","; ""))/"; "anonymous_MB");
          "bare Qt Widgets program (anonymous)"; count("^ApplicationMemoryFloorBareQt"; "anonymous_MB"); "MB")),
    row("app: start -> quick menu with 10,000 entries"; time("^ApplicationStartToPopulatedQuickMenu");
        "bare Qt program start-up"; time("^BM_StartupFloorBareQtProgram"); "ms"),
    row("app: corvale list, 10,000 entries"; time("^CommandListTenThousandEntries");
        "sqlite3 -readonly, same columns and file"; time("^CommandListFloorSqlite"); "ms"),
    row("app: corvale get, 10 MB entry"; time("^CommandGetTenMegabyteEntry");
        "cat of its payload file"; time("^CommandGetFloorCatPayload"); "ms")
  ][] | @tsv
' "$results" | awk -F '\t' '
  function shown(value) { return value == "" ? "n/a" : sprintf("%.3f", value) }
  BEGIN {
    format = "%-48s %12s  %-44s %12s  %-9s %8s\n"
    printf format, "figure", "value", "floor", "floor", "unit", "x floor"
  }
  {
    ratio = ($2 != "" && $4 != "" && $4 + 0 != 0) ? sprintf("%.1f", $2 / $4) : "-"
    printf format, $1, shown($2), $3, shown($4), $5, ratio
  }'
