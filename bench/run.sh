#!/usr/bin/env bash
# Measures Pagevault against the tools a user would use instead, in one run, and
# prints a table of times, ratios and goals. See bench/README.md.
#
#   bench/run.sh            full sizes (about 10,000 pages, 65,536 entries, 1 GiB)
#   bench/run.sh --quick    small sizes, for a fast smoke run
#
# Needs tar, zip, unzip, GNU time and taskset: scripts/install-deps bench
set -euo pipefail
export LC_ALL=C

quick=0
case "${1:-}" in
    "") ;;
    --quick) quick=1 ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

if ((quick)); then
    pages=1000 entries=4096 big_mib=64 runs=2 repetitions=2 search_pages=1000
else
    pages=10000 entries=65536 big_mib=1024 runs=5 repetitions=5 search_pages=10000
fi
few_entries=1000

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for tool in tar zip unzip /usr/bin/time taskset; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing; install it with: scripts/install-deps bench" >&2
        exit 1
    fi
done

load=$(cut -d' ' -f1 /proc/loadavg)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pagevault-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "Building the bench preset ..."
if ! (cd "$repo" && cmake --preset bench && cmake --build --preset bench) >"$scratch/build.log" 2>&1; then
    tail -n 40 "$scratch/build.log" >&2
    echo "the build failed" >&2
    exit 1
fi
bin=$repo/build-bench
cli=$bin/src/cli/pagevault-cli
bench_make=$bin/bench/bench_make
bench_open=$bin/bench/bench_open
bench_scaling=$bin/bench/bench_import_scaling
bench_tree=$bin/bench/bench_tree
bench_desktop=$bin/bench/bench_desktop_import
bench_gui_export=$bin/bench/bench_gui_export
bench_search=$bin/bench/bench_search
started=$EPOCHREALTIME

password=benchpw
printf '%s\n' "$password" >"$scratch/password"
# pv COMMAND ARGS...: the command-line tool with the password on standard input.
pv() { "$cli" "$@" --password-stdin <"$scratch/password" >>"$scratch/pv.log"; }

die() { echo "run.sh: $*" >&2; exit 1; }

# settle: waits until no process of the command-line tool is left at work. A
# compaction leaves the freeing of the replaced file to a helper after it
# returns: a cat (pagevault-free in the process list) that frees the file as it
# ends, running or waiting for the disk. That work must not fall into the next
# timing. /proc is read directly: pgrep takes longer than what it waits for.
busy() {
    local f line comm state
    for f in /proc/[0-9]*/stat; do
        { read -r line <"$f"; } 2>/dev/null || continue
        comm=${line#*\(} comm=${comm%\)*} state=${line##*\) } state=${state%% *}
        case "$comm:$state" in pagevault-cli:[RSD] | cat:[RD]) return 0 ;; esac
    done
    return 1
}
settle() {
    local i
    for ((i = 0; i < 10000; i++)); do
        busy || return 0
        sleep 0.001
    done
    die "a pagevault-cli or cat process is still at work after 10 s"
}

# rounds "PREPARE RUN"...: $runs rounds; each round runs every pair once:
# PREPARE (not timed), sync, then RUN timed. Alternating the tools makes a passing
# disturbance hit them alike. best[RUN] is the shortest wall time in seconds.
declare -A best
rounds() {
    local pair prepare run t0 t1 i
    for pair in "$@"; do best[${pair#* }]=""; done
    for ((i = 0; i < runs; i++)); do
        for pair in "$@"; do
            prepare=${pair% *} run=${pair#* }
            $prepare
            sync
            t0=$EPOCHREALTIME
            $run || die "$run failed"
            t1=$EPOCHREALTIME
            settle
            best[$run]=$(awk -v a="$t0" -v b="$t1" -v best="${best[$run]}" \
                'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.4f", best }')
        done
    done
}

rows=()
# row OPERATION PAGEVAULT REFERENCE RATIO GOAL RESULT
row() { rows+=("$(printf '%-44s %12s %18s %7s %8s  %s' "$@")"); }
# timed_row OPERATION PV_SECONDS REF_SECONDS REF_NAME GOAL_RATIO ("" for information only)
timed_row() {
    local ratio result goal
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    if [[ -z "$5" ]]; then
        goal="-" result="info"
    else
        goal="<= ${5}x"
        result=$(awk -v r="$ratio" -v g="$5" 'BEGIN { print (r <= g ? "PASS" : "MISS") }')
    fi
    row "$1" "$2 s" "$3 s $4" "$ratio" "$goal" "$result"
}

# ---------------------------------------------------------------- import scaling
echo "Running bench_import_scaling ..."
sync
# The two sizes take turns in random order, on one processor: both meet the
# same passing disturbance, and neither runs where the disk's interrupts land
# while the other does not.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
TMPDIR=$scratch taskset -c "$cpu" "$bench_scaling" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true >"$scratch/scaling.log" 2>&1 || {
    cat "$scratch/scaling.log" >&2
    die "bench_import_scaling failed"
}
grep -v '^$' "$scratch/scaling.log" | grep -E 'ImportScaling|per page' || true
# "LABEL: A us at 1000 entries, B us at 50000 entries; ratio R"
scaling() { awk -v label="$1" 'index($0, label ": ") == 1 { sub(/^[^:]*: /, ""); print $1, $6, $12 }' "$scratch/scaling.log"; }
read -r few many ratio < <(scaling "per-page import") && [[ -n "$ratio" ]] || die "bench_import_scaling printed no ratio"
result=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "PASS" : "MISS") }')
row "import per page at 50000 vs 1000 entries" "$many us" "$few us at 1000" "$ratio" "<= 1.2x" "$result"
read -r few many ratio < <(scaling "name look-ups per page") && [[ -n "$ratio" ]] ||
    die "bench_import_scaling printed no ratio"
row "  its name look-ups alone" "$many us" "$few us at 1000" "$ratio" "-" "info"

# ---------------------------------------------------------------- the page tree
echo "Making a tree of $pages pages ..."
"$bench_make" tree "$scratch/tree" "$pages" | tee -a "$scratch/make.log"
tree_files=$(find "$scratch/tree/site" -type f | wc -l)

# ---------------------------------------------------------------- import
echo "Timing import ..."
prep_import() { rm -f "$scratch/import.wp"; pv create "$scratch/import.wp"; }
run_import() { pv import "$scratch/import.wp" "" "$scratch/tree/site"; }
prep_tar() { rm -f "$scratch/tree.tar"; }
run_tar() { tar cf "$scratch/tree.tar" -C "$scratch/tree" site; }
# An import makes its result durable before it reports success; tar does not.
run_tar_sync() { run_tar && sync "$scratch/tree.tar"; }
prep_zip() { rm -f "$scratch/tree.zip"; }
run_zip() { (cd "$scratch/tree" && zip -r -0 -q "$scratch/tree.zip" site); }
rounds "prep_import run_import" "prep_tar run_tar_sync" "prep_tar run_tar" "prep_zip run_zip"
t_import=${best[run_import]} t_tar=${best[run_tar]} t_tar_sync=${best[run_tar_sync]} t_zip=${best[run_zip]}
grep -q "Imported $pages pages" "$scratch/pv.log" || die "import did not store $pages pages"
timed_row "import $pages pages vs tar cf + sync" "$t_import" "$t_tar_sync" "tar+sync" 1.0
timed_row "import $pages pages vs tar cf" "$t_import" "$t_tar" "tar" ""
timed_row "import $pages pages vs zip -r -0" "$t_import" "$t_zip" "zip" ""

# ---------------------------------------------------------------- desktop import
# The desktop program's folder import command (answers faked, offscreen) against
# pagevault-cli import of the same tree, taking turns. The desktop figure is the
# command's own time inside the running program, from the menu item to the
# rebuilt tree; the command-line figure is the whole run of the tool, which also
# starts the process and opens the container.
echo "Timing the desktop program's folder import ..."
prep_desk() { rm -f "$scratch/desk.wp"; pv create "$scratch/desk.wp"; }
run_desk() {
    "$bench_desktop" "$scratch/desk.wp" "$scratch/tree/site" <"$scratch/password" >"$scratch/desk.out" \
        2>>"$scratch/desk.log"
}
t_desk="" t_desk_cli="" t_desk_process=""
for ((i = 0; i < runs; i++)); do
    prep_import
    sync
    t0=$EPOCHREALTIME
    run_import || die "pagevault-cli import failed"
    t1=$EPOCHREALTIME
    t_desk_cli=$(awk -v a="$t0" -v b="$t1" -v best="$t_desk_cli" \
        'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.4f", best }')
    prep_desk
    sync
    t0=$EPOCHREALTIME
    run_desk || { cat "$scratch/desk.log" >&2; die "bench_desktop_import failed"; }
    t1=$EPOCHREALTIME
    t_desk_process=$(awk -v a="$t0" -v b="$t1" -v best="$t_desk_process" \
        'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.4f", best }')
    read -r desk_pages desk_s < <(awk '/^desktop import/ { print $3, $5 }' "$scratch/desk.out")
    [[ "$desk_pages" == "$pages" ]] || die "the desktop import stored ${desk_pages:-no} pages, not $pages"
    t_desk=$(awk -v t="$desk_s" -v best="$t_desk" 'BEGIN { if (best == "" || t < best) best = t; printf "%.4f", best }')
done
timed_row "desktop import $pages pages vs cli import" "$t_desk" "$t_desk_cli" "cli" 1.2
timed_row "  whole desktop run (window start-up too)" "$t_desk_process" "$t_desk_cli" "cli" ""
rm -f "$scratch/desk.wp" "$scratch/import.wp"
prep_import
run_import || die "pagevault-cli import failed"

# ---------------------------------------------------------------- export
echo "Timing export ..."
prep_out() { rm -rf "$scratch/out"; mkdir "$scratch/out"; }
run_export() { pv export "$scratch/import.wp" site "$scratch/out"; }
run_untar() { tar xf "$scratch/tree.tar" -C "$scratch/out"; }
run_unzip() { unzip -q "$scratch/tree.zip" -d "$scratch/out"; }
rounds "prep_out run_untar" "prep_out run_unzip" "prep_out run_export"
t_export=${best[run_export]} t_untar=${best[run_untar]} t_unzip=${best[run_unzip]}
# The export must give back the tree; it may add an empty companion folder for
# a page that had none (extraction always recreates the companion folder).
diff -r "$scratch/tree/site" "$scratch/out/site" >"$scratch/diff.log" || true
if grep -v "^Only in $scratch/out/site/.*\.files\$" "$scratch/diff.log"; then
    die "the exported tree differs from the original"
fi
timed_row "export $pages pages vs tar xf" "$t_export" "$t_untar" "tar" 1.5
timed_row "export $pages pages vs unzip" "$t_export" "$t_unzip" "unzip" ""

# The desktop program's folder command, its answers given, against the CLI's export.
run_gui_export() {
    QT_QPA_PLATFORM=offscreen "$bench_gui_export" "$scratch/import.wp" site "$scratch/out" \
        <"$scratch/password" 2>>"$scratch/pv.log"
}
rounds "prep_out run_export" "prep_out run_gui_export"
t_export=${best[run_export]} t_gui_export=${best[run_gui_export]}
diff -r "$scratch/tree/site" "$scratch/out/site" >"$scratch/diff.log" || true
if grep -v "^Only in $scratch/out/site/.*\.files\$" "$scratch/diff.log"; then
    die "the desktop program's export differs from the original"
fi
timed_row "desktop export $pages pages vs cli export" "$t_gui_export" "$t_export" "cli" 1.2
rm -rf "$scratch/out" "$scratch/tree.tar" "$scratch/tree.zip"

# ---------------------------------------------------------------- compact
echo "Timing compact ..."
"$bench_make" gaps "$scratch/gaps.wp" "$scratch/tree/site" <"$scratch/password" | tee -a "$scratch/make.log"
gaps_size=$(stat -c %s "$scratch/gaps.wp")
prep_compact() { cp "$scratch/gaps.wp" "$scratch/work.wp"; }
run_compact() { pv compact "$scratch/work.wp"; }
# The same, until the old file is freed as well.
run_compact_freed() { pv compact "$scratch/work.wp" && settle; }
prep_cp() { rm -f "$scratch/copy.wp"; }
run_cp() { cp "$scratch/gaps.wp" "$scratch/copy.wp"; }
run_cp_sync() { cp "$scratch/gaps.wp" "$scratch/copy.wp" && sync "$scratch/copy.wp"; }
# Compacting also puts the new file in the old one's place, and the system then
# frees the old file: the same by hand is a durable copy moved over the original.
prep_replace() { cp "$scratch/gaps.wp" "$scratch/work2.wp"; rm -f "$scratch/copy.wp"; }
run_replace() {
    cp "$scratch/work2.wp" "$scratch/copy.wp" && sync "$scratch/copy.wp" &&
        mv "$scratch/copy.wp" "$scratch/work2.wp" && sync "$scratch"
}
# What freeing the replaced file costs by itself: the part of a compaction that
# cp + sync does not do. It waits for the disk where the file system discards
# freed blocks at once (mounted with discard).
prep_free() { cp "$scratch/gaps.wp" "$scratch/old.wp"; }
run_free() { rm "$scratch/old.wp"; }
rounds "prep_compact run_compact" "prep_cp run_cp" "prep_cp run_cp_sync" "prep_replace run_replace" \
    "prep_free run_free" "prep_compact run_compact_freed"
t_compact=${best[run_compact]} t_cp=${best[run_cp]} t_cp_sync=${best[run_cp_sync]}
t_replace=${best[run_replace]} t_free=${best[run_free]} t_compact_freed=${best[run_compact_freed]}
pv check "$scratch/work.wp" || die "the compacted container fails its check"
(( $(stat -c %s "$scratch/work.wp") < gaps_size )) || die "compact did not shrink the container"
mib=$(awk -v b="$gaps_size" 'BEGIN { printf "%.0f", b / 1048576 }')
# Compacting makes its result durable, so cp + sync is the fair comparison.
timed_row "compact ${mib} MiB with gaps vs cp + sync" "$t_compact" "$t_cp_sync" "cp+sync" 1.0
timed_row "compact ${mib} MiB with gaps vs cp" "$t_compact" "$t_cp" "cp" ""
timed_row "compact ${mib} MiB with gaps vs cp + sync + mv" "$t_compact" "$t_replace" "replace" ""
timed_row "  compact until the old file is freed" "$t_compact_freed" "$t_cp_sync" "cp+sync" ""
timed_row "  rm of the replaced file vs cp + sync" "$t_free" "$t_cp_sync" "cp+sync" ""
rm -f "$scratch/gaps.wp" "$scratch/work.wp" "$scratch/work2.wp" "$scratch/copy.wp" "$scratch/import.wp"

# ---------------------------------------------------------------- open
echo "Timing open ..."
"$bench_make" entries "$scratch/entries.wp" "$entries" <"$scratch/password" | tee -a "$scratch/make.log"
directory_bytes=$((entries * 1590))
container_bytes=$(stat -c %s "$scratch/entries.wp")
directory_offset=$((container_bytes - directory_bytes))
# The reference reads exactly the directory's bytes, from a file holding only
# them (made here, untimed), with cat.
tail -c "$directory_bytes" "$scratch/entries.wp" >"$scratch/directory.bin"
none() { :; }
run_open() { "$bench_open" "$scratch/entries.wp" <"$scratch/password" >/dev/null; }
run_info() { pv info "$scratch/entries.wp"; }
run_cat() { cat "$scratch/directory.bin" >/dev/null; }
rounds "none run_cat" "none run_open" "none run_info"
t_open=${best[run_open]} t_info=${best[run_info]} t_cat=${best[run_cat]}
timed_row "open $entries entries vs cat of directory" "$t_open" "$t_cat" "cat" 2
timed_row "info on $entries entries vs cat of directory" "$t_info" "$t_cat" "cat" ""

# ---------------------------------------------------------------- one-record change
# Setting the bookmark of one page changes one record. The same change in a
# container of 1,000 entries, and the least durable I/O it needs: read the
# directory, back up the one record and sync, write the record and the header
# back and sync.
echo "Timing a one-record change ..."
"$bench_make" entries "$scratch/few.wp" "$few_entries" <"$scratch/password" | tee -a "$scratch/make.log"
marked=f000/p00001.htm
record_at=$((directory_offset + 1590))
mark_n=0
# A new text each time: a change that changes nothing need not write at all.
run_mark_many() { mark_n=$((mark_n + 1)); pv bookmark "$scratch/entries.wp" "$marked" "mark $mark_n"; }
run_mark_few() { mark_n=$((mark_n + 1)); pv bookmark "$scratch/few.wp" "$marked" "mark $mark_n"; }
run_least_io() {
    cat "$scratch/directory.bin" >/dev/null &&
        dd if="$scratch/entries.wp" of="$scratch/record.bak" bs=1590 count=1 iflag=skip_bytes \
            skip="$record_at" conv=fsync status=none &&
        dd if="$scratch/record.bak" of="$scratch/entries.wp" bs=1590 count=1 oflag=seek_bytes \
            seek="$record_at" conv=notrunc status=none &&
        dd if="$scratch/entries.wp" of="$scratch/entries.wp" bs=35 count=1 conv=notrunc,fsync status=none &&
        rm -f "$scratch/record.bak"
}
rounds "none run_mark_few" "none run_mark_many" "none run_least_io"
t_mark_many=${best[run_mark_many]} t_mark_few=${best[run_mark_few]} t_least_io=${best[run_least_io]}
timed_row "bookmark one page, $entries vs $few_entries entries" "$t_mark_many" "$t_mark_few" "at $few_entries" 2
timed_row "bookmark one page, $entries entries vs least I/O" "$t_mark_many" "$t_least_io" "least I/O" 2

# ---------------------------------------------------------------- ls --json
# The whole directory as JSON, against cat of the container file; then the
# peak resident size of the same runs, whose growth from 1,000 entries should
# be the directory itself and no more (an entry in memory is its 1590-byte
# record plus room for its decoded texts, some 14% more).
echo "Timing ls --all --json ..."
run_ls_many() { "$cli" ls "$scratch/entries.wp" --all --json --password-stdin <"$scratch/password" >/dev/null; }
run_ls_few() { "$cli" ls "$scratch/few.wp" --all --json --password-stdin <"$scratch/password" >/dev/null; }
run_cat_many() { cat "$scratch/entries.wp" >/dev/null; }
run_cat_few() { cat "$scratch/few.wp" >/dev/null; }
rounds "none run_cat_many" "none run_ls_many" "none run_cat_few" "none run_ls_few"
timed_row "ls --all --json, $entries entries vs cat" "${best[run_ls_many]}" "${best[run_cat_many]}" "cat file" 6
timed_row "ls --all --json, $few_entries entries vs cat" "${best[run_ls_few]}" "${best[run_cat_few]}" "cat file" ""
ls_peak() {
    sync
    /usr/bin/time -f '%M' -o "$scratch/ls.time" "$cli" ls "$1" --all --json --password-stdin \
        <"$scratch/password" >/dev/null || die "ls --all --json of $1 failed"
    cat "$scratch/ls.time"
}
peak_many=$(ls_peak "$scratch/entries.wp")
peak_few=$(ls_peak "$scratch/few.wp")
read -r peak_mib growth_mib directory_mib growth_ratio < <(awk -v m="$peak_many" -v f="$peak_few" \
    -v d="$(((entries - few_entries) * 1590))" 'BEGIN { printf "%.1f %.1f %.1f %.2f\n", m / 1024, (m - f) / 1024,
        d / 1048576, (m - f) * 1024 / d }')
result=$(awk -v r="$growth_ratio" 'BEGIN { print (r <= 1.2 ? "PASS" : "MISS") }')
row "ls --all --json, $entries entries: peak" "$peak_mib MiB" "-" "-" "-" "info"
row "  its growth over $few_entries entries vs directory" "$growth_mib MiB" "$directory_mib MiB dir" \
    "$growth_ratio" "<= 1.2x" "$result"
rm -f "$scratch/entries.wp" "$scratch/few.wp" "$scratch/directory.bin"

# ---------------------------------------------------------------- folder tree
# bench_tree makes its own container of 65536 entries, 5000 of them folders, in
# both modes: the goal is about that size.
echo "Running bench_tree ..."
sync
TMPDIR=$scratch "$bench_tree" --benchmark_repetitions="$repetitions" >"$scratch/tree.log" 2>&1 || {
    cat "$scratch/tree.log" >&2
    die "bench_tree failed"
}
grep -E '^tree [0-9]+ entries' "$scratch/tree.log" || true
# "tree N entries F folders: open X ms, open+tree Y ms (tree alone Z ms); ratio R"
read -r tree_entries tree_folders open_ms tree_ms ratio < <(
    awk '/^tree [0-9]+ entries/ { print $2, $4, $7, $10, $17 }' "$scratch/tree.log") && [[ -n "$ratio" ]] ||
    die "bench_tree printed no summary"
result=$(awk -v t="$tree_ms" 'BEGIN { print (t < 1000 ? "PASS" : "MISS") }')
row "open + tree, $tree_entries entries $tree_folders folders" "$tree_ms ms" "$open_ms ms open" "$ratio" "< 1 s" "$result"

# ---------------------------------------------------------------- memory
echo "Measuring memory with a $big_mib MiB file ..."
big=$scratch/big.bin
head -c "$((big_mib * 1048576))" /dev/urandom >"$big"
pv create "$scratch/mem.wp"
# measure OUT COMMAND...: GNU time's wall seconds and peak resident KiB into OUT.
measure() {
    local out=$1
    shift
    sync
    /usr/bin/time -f '%e %M' -o "$out" "$@" <"$scratch/password" >>"$scratch/pv.log" || die "$* failed"
}
# cp twice, keeping the faster: the first copy right after writing the file is
# often slowed by its writeback.
for i in 1 2; do
    measure "$scratch/cp$i.time" cp "$big" "$scratch/copy.bin"
    rm -f "$scratch/copy.bin"
done
sort -n "$scratch/cp1.time" "$scratch/cp2.time" | head -n 1 >"$scratch/cp.time"
measure "$scratch/add.time" "$cli" add "$scratch/mem.wp" "" "$big" --password-stdin
measure "$scratch/extract.time" "$cli" extract "$scratch/mem.wp" /big.bin "$scratch/back.bin" --password-stdin
cmp -s "$big" "$scratch/back.bin" || die "the extracted file differs from the one stored"
rm -f "$big" "$scratch/back.bin" "$scratch/mem.wp"
read -r cp_s cp_kib <"$scratch/cp.time"
read -r add_s add_kib <"$scratch/add.time"
read -r extract_s extract_kib <"$scratch/extract.time"
memory_row() {
    local mib ref result
    mib=$(awk -v k="$2" 'BEGIN { printf "%.1f", k / 1024 }')
    ref=$(awk -v k="$cp_kib" 'BEGIN { printf "%.1f", k / 1024 }')
    result=$(awk -v k="$2" 'BEGIN { print (k < 64 * 1024 ? "PASS" : "MISS") }')
    row "$1" "$mib MiB" "$ref MiB cp" "-" "< 64 MiB" "$result"
}
memory_row "add $big_mib MiB file: peak resident size" "$add_kib"
memory_row "extract $big_mib MiB file: peak resident size" "$extract_kib"
timed_row "add $big_mib MiB file vs cp (time)" "$add_s" "$cp_s" "cp" ""
timed_row "extract $big_mib MiB file vs cp (time)" "$extract_s" "$cp_s" "cp" ""

# ---------------------------------------------------------------- page index
# bench_search prints its own lines (index against grep); they are shown under
# the table as they stand.
echo "Running bench_search on $search_pages pages ..."
sync
"$bench_search" "$scratch/search" "$search_pages" >"$scratch/search.log" 2>&1 || {
    cat "$scratch/search.log" >&2
    die "bench_search failed"
}
rm -rf "$scratch/search"

# ---------------------------------------------------------------- table
echo
echo "Pagevault benchmarks ($([[ $quick == 1 ]] && echo quick || echo full): $pages pages / $tree_files files," \
     "$entries entries, $big_mib MiB file; best of $runs; load average at start $load)"
printf '%-44s %12s %18s %7s %8s  %s\n' "operation" "pagevault" "reference" "ratio" "goal" "result"
printf '%s\n' "${rows[@]}"
echo
echo "Page index (bench_search, $search_pages pages):"
grep -v '^$' "$scratch/search.log"
echo
awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "The run took %.1f minutes after the build.\n", (b - a) / 60 }' 
