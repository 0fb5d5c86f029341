#!/usr/bin/env bash
# The kestrel extension inside PostgreSQL, against pg_trgm, in one run
# against one throwaway server (docs/postgres.md gives the figures):
#   - the golden 16000 names and 2000 typed queries with their labelled
#     truth: kestrel.candidates over all queries (a LATERAL join), pg_trgm's
#     nearest-name search through a GiST index (ORDER BY name <-> query
#     LIMIT 5) and a sequential scan ordered by similarity(): time per
#     query, and how often the first candidate, or one of the first five, is
#     the name the query was made from (or that name again but for letter
#     case and spacing: the same person entered twice);
#   - a join of 200000 typed queries with kestrel.candidates, with no
#     parallel worker, with 1 and with 8 (with and without the leader
#     matching too).
# A time is the median of 5 runs after one to warm the backend up (whose
# first call builds the list); the similarity() scan, which takes minutes,
# runs once.  JIT compilation is off: it costs more than these
# joins gain from it.
#   - a list of 1000000 names: its creation, a backend's first match with
#     its file and without, one query, a parallel join; and the memory the
#     processes of a parallel join hold for a list, against one copy.
# Usage: bench/postgres.sh [BUILD_DIR]
#   BUILD_DIR (default build/release) holds bench/typedquerygen; the
#   extension must be installed first (make -C postgres install).
#   KESTREL_BENCH_LARGE_ONLY=1 measures the large list alone; PG_BINDIR names
#   the server to run (default /usr/lib/postgresql/15/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
querygen=$build/bench/typedquerygen
names=tests/data/golden/proof-16000.txt
export PATH=${PG_BINDIR:-/usr/lib/postgresql/15/bin}:$PATH

work=$(mktemp -d)
chmod 711 "$work"
cluster=$work/cluster
trap 'postgres/tools/throwaway-cluster stop "$cluster"; rm -rf "$work"' EXIT
postgres/tools/throwaway-cluster start "$cluster" -c shared_buffers=1GB -c work_mem=64MB \
    -c max_worker_processes=16 -c max_parallel_workers=16 -c jit=off
export PGHOST=$cluster PGUSER=postgres PGDATABASE=bench

# The names are Latin-1 bytes: a Latin-1 database keeps them as they are,
# so that both matchers read the bytes the golden answers were made from.
createdb -E LATIN1 --locale=C -T template0 bench
tr -d '\r' <"$names" >"$work/names.txt"
"$querygen" "$names" 2000 2026 >"$work/queries.tsv"
"$querygen" "$names" 200000 2027 >"$work/many.tsv"

psql -Xq -v ON_ERROR_STOP=1 <<EOF
SET client_encoding = 'LATIN1';
CREATE EXTENSION kestrel;
CREATE EXTENSION pg_trgm;
CREATE TABLE names (id serial PRIMARY KEY, name text NOT NULL);
\copy names (name) FROM '$work/names.txt'
CREATE TABLE queries (id serial PRIMARY KEY, source int NOT NULL, q text NOT NULL);
\copy queries (source, q) FROM '$work/queries.tsv'
CREATE TABLE many (id serial PRIMARY KEY, source int NOT NULL, q text NOT NULL);
\copy many (source, q) FROM '$work/many.tsv'
ALTER TABLE many SET (parallel_workers = 8);
CREATE INDEX names_trgm ON names USING gist (name gist_trgm_ops);
SELECT kestrel.create_list('golden', 'SELECT name, id FROM names ORDER BY id') AS "names in the list";
VACUUM ANALYZE;
-- A candidate is right when it is the query's source name but for letter
-- case and spacing.
CREATE FUNCTION person(text) RETURNS text IMMUTABLE LANGUAGE sql
    AS \$\$ SELECT upper(regexp_replace(btrim(\$1), '\\s+', ' ', 'g')) \$\$;
EOF

kestrel_join="SELECT q.id AS query, c.rank, c.id FROM queries q, LATERAL kestrel.candidates('golden', q.q) c"
gist_join="SELECT q.id AS query, n.rank, n.id FROM queries q, LATERAL (
    SELECT id, row_number() OVER (ORDER BY d, id) AS rank
    FROM (SELECT id, name <-> q.q AS d FROM names ORDER BY name <-> q.q LIMIT 5) x) n"
similarity_join="SELECT q.id AS query, n.rank, n.id FROM queries q, LATERAL (
    SELECT id, row_number() OVER (ORDER BY s DESC, id) AS rank
    FROM (SELECT id, similarity(name, q.q) AS s FROM names ORDER BY s DESC LIMIT 5) x) n"

# Execution times of the statements read on standard input, in ms, one a line.
times() {
    psql -XAtq -v ON_ERROR_STOP=1 | sed -n 's/^Execution Time: \(.*\) ms$/\1/p'
}
median_of_runs() { # SETTINGS STATEMENT: warm-up, then the median of 5 runs
    {
        echo "$1"
        for _ in 1 2 3 4 5 6; do
            echo "EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF) $2;"
        done
    } | times | tail -n 5 | sort -n | sed -n 3p
}
per_query() { # total ms, queries -> microseconds a query
    awk -v ms="$1" -v n="$2" 'BEGIN { printf "%.1f", ms * 1000 / n }'
}

serial="SET max_parallel_workers_per_gather = 0;"
if [ -z "${KESTREL_BENCH_LARGE_ONLY:-}" ]; then
k_ms=$(median_of_runs "$serial" "SELECT count(*) FROM ($kestrel_join) j")
g_ms=$(median_of_runs "$serial" "SELECT count(*) FROM ($gist_join) j")
s_ms=$(echo "$serial EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF) CREATE TABLE s_answers AS $similarity_join;" | times)
psql -Xq -v ON_ERROR_STOP=1 -c "CREATE TABLE k_answers AS $kestrel_join" -c "CREATE TABLE g_answers AS $gist_join"

# The first call of a backend builds the list; later calls only match.
build_ms=$(printf '%s\n' "EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF) SELECT kestrel.match('golden', 'x');" \
    "EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF) SELECT kestrel.match('golden', 'x');" | times |
    paste -sd' ' | awk '{ printf "%.1f", $1 - $2 }')

echo
echo "2000 typed queries against the 16000 golden names (one process, no parallel worker):"
echo
echo "| method | time per query | vs. GiST | first right | right in the first 5 |"
echo "|---|---:|---:|---:|---:|"
psql -XAtq -F '|' <<EOF | while IFS='|' read -r method ms top1 top5; do
WITH methods (method, ms, answers) AS (VALUES
        ('kestrel.candidates', $k_ms, 'k_answers'),
        ('pg_trgm GiST <->', $g_ms, 'g_answers'),
        ('pg_trgm similarity() scan', $s_ms, 's_answers')),
    answers AS (
        SELECT 'k_answers' AS answers, * FROM k_answers
        UNION ALL SELECT 'g_answers', * FROM g_answers
        UNION ALL SELECT 's_answers', * FROM s_answers),
    rights AS (
        SELECT a.answers, a.query, min(a.rank) AS rank
        FROM answers a JOIN queries q ON q.id = a.query
        JOIN names truth ON truth.id = q.source JOIN names n ON n.id = a.id
        WHERE person(n.name) = person(truth.name)
        GROUP BY 1, 2)
SELECT m.method, m.ms,
       round((SELECT count(*) FROM rights r WHERE r.answers = m.answers AND r.rank = 1) / 2000.0, 3),
       round((SELECT count(*) FROM rights r WHERE r.answers = m.answers AND r.rank <= 5) / 2000.0, 3)
FROM methods m;
EOF
    us=$(per_query "$ms" 2000)
    ratio=$(awk -v g="$g_ms" -v m="$ms" 'BEGIN { printf "%.1f x", g / m }')
    echo "| $method | $us µs | $ratio | $top1 | $top5 |"
done
echo
echo "A backend's first call builds the list: $build_ms ms more than a later call."
echo "Candidates per query of kestrel.candidates: $(psql -XAtq -c "SELECT round(count(*) / 2000.0, 2) FROM k_answers")"

echo
echo "A join of 200000 typed queries (SELECT count(*) FROM many, LATERAL kestrel.candidates(...)):"
echo
echo "| parallel workers | processes matching | time | per query | vs. none |"
echo "|---|---:|---:|---:|---:|"
join="SELECT count(*) FROM many q, LATERAL kestrel.candidates('golden', q.q) c"
none_ms=""
for plan in "0 on" "1 on" "8 off" "8 on"; do
    read -r workers leader <<<"$plan"
    settings="SET max_parallel_workers_per_gather = $workers; SET parallel_leader_participation = $leader;
              SET parallel_setup_cost = 0;"
    launched=$(printf '%s\n' "$settings" "EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF) $join;" |
        psql -XAtq | sed -n 's/.*Workers Launched: \([0-9]*\).*/\1/p')
    launched=${launched:-0}
    if [ "$launched" -eq 0 ]; then
        processes=1 label=none
    elif [ "$leader" = on ]; then
        processes=$((launched + 1)) label="$launched and the leader"
    else
        processes=$launched label="$launched, the leader only gathering"
    fi
    ms=$(median_of_runs "$settings" "$join")
    none_ms=${none_ms:-$ms}
    echo "| $label | $processes | $(awk -v ms="$ms" 'BEGIN { printf "%.2f s", ms / 1000 }') |" \
        "$(per_query "$ms" 200000) µs | $(awk -v a="$none_ms" -v b="$ms" 'BEGIN { printf "%.1f x", a / b }') |"
done

fi

# --- One copy for the server ----------------------------------------------
# A list is saved once per version under the data directory and mapped by
# every backend and parallel worker.  A join's processes (the leader and 8
# workers) are sampled as it runs: the memory they hold for the list is the
# sum of their proportional set sizes at its peak (Pss less Pss_Shmem, the
# shared buffers, from /proc/PID/smaps_rollup), less the same sum for the
# same join on a list of 2 names, slowed to run as long (pg_sleep).  One
# copy is the list's saved file and its ids.
#
# The list of 1000000 names: the golden names, each with one of 63 given
# names after it (1008000 rows, the first 1000000 kept).
psql -Xq -v ON_ERROR_STOP=1 <<'EOF2'
CREATE TABLE million AS
    SELECT row_number() OVER (ORDER BY n.id, g.k) AS id, n.name || ' ' || g.given AS name
    FROM names n,
         unnest(string_to_array('Anna Jan Piet Marie Hans Luca Petra Sean Minh Jose Maria John Mary '
                                'Ann Peter Klaus Ingrid Olga Ivan Nina Tom Eva Paul Rosa Karl Lena '
                                'Emil Ida Otto Vera Igor Mila Leon Alma Axel Ella Finn Gina Hugo Iris '
                                'Jens Kira Lars Mona Nils Oda Per Ria Sven Tina Udo Vito Wim Xena Yves '
                                'Zoe Bram Cato Dirk Edda Frits Greet Henk', ' '))
             WITH ORDINALITY g(given, k)
    ORDER BY n.id, g.k LIMIT 1000000;
CREATE TABLE sample AS SELECT * FROM many WHERE id <= 4000;
ALTER TABLE sample SET (parallel_workers = 8);
CREATE TABLE tiny (name text);
INSERT INTO tiny VALUES ('Smith John'), ('Jones Mary');
VACUUM ANALYZE million, sample, tiny;
EOF2

# Milliseconds of one statement run by psql, from its \timing line.
timed() {
    printf '\\timing on\n%s\n' "$1" | psql -XAtq -v ON_ERROR_STOP=1 | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' | tail -n 1
}
first_call_ms() { # LIST: a new backend's first match less its second
    printf '%s\n' "EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF) SELECT kestrel.match('$1', 'x');" \
        "EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF) SELECT kestrel.match('$1', 'x');" | times |
        paste -sd' ' | awk '{ printf "%.1f", $1 - $2 }'
}
datadir=$(psql -XAtq -c "SHOW data_directory")
dboid=$(psql -XAtq -c "SELECT oid FROM pg_database WHERE datname = current_database()")
files="$datadir/pgsql_tmp_kestrel/$dboid"
list_files() { # LIST: its server files (the name's hash is in their names)
    local hash
    hash=$(psql -XAtq -c "SELECT lpad(to_hex(hashtextextended('$1', 0)), 16, '0')")
    ls "$files"/*-"$hash"-* 2>/dev/null || true
}
copy_bytes() { # LIST: the bytes of its saved list and ids
    # shellcheck disable=SC2046
    stat -c %s $(list_files "$1" | grep -E '\.(list|ids)$') /dev/null 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'
}
pss_kb() { # PID...: the sum of their Pss less Pss_Shmem, in kB
    for pid in "$@"; do
        awk '/^Pss:/ { p = $2 } /^Pss_Shmem:/ { s = $2 } END { print p - s }' "/proc/$pid/smaps_rollup" 2>/dev/null
    done | awk '{ s += $1 } END { print s + 0 }'
}
parallel8="SET max_parallel_workers_per_gather = 8; SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0;"
peak_pss() { # STATEMENT: runs it with 8 workers; "PEAK_KB PROCESSES" at its peak
    printf '%s\n' "SET application_name = 'pss probe'; $parallel8" "$1;" | psql -Xq -v ON_ERROR_STOP=1 >/dev/null &
    local job=$! peak=0 processes=0 leader pids now
    while kill -0 "$job" 2>/dev/null; do
        leader=$(psql -XAtq -c "SELECT pid FROM pg_stat_activity WHERE application_name = 'pss probe' AND backend_type = 'client backend'")
        if [ -n "$leader" ]; then
            pids=$(psql -XAtq -c "SELECT pid FROM pg_stat_activity WHERE pid = $leader OR leader_pid = $leader")
            # shellcheck disable=SC2086
            now=$(pss_kb $pids)
            if [ "$now" -gt "$peak" ]; then
                peak=$now
                processes=$(echo "$pids" | wc -w)
            fi
        fi
        sleep 0.1
    done
    wait "$job"
    echo "$peak $processes"
}
memory_row() { # LIST TABLE SLEEP: a join of TABLE on LIST against the same on tiny
    local with without bytes
    read -r with processes <<<"$(peak_pss "SELECT count(*) FROM $2 q, LATERAL kestrel.candidates('$1', q.q) c")"
    read -r without _ <<<"$(peak_pss "SELECT count(*) FROM $2 q, LATERAL kestrel.candidates('tiny', q.q || pg_sleep($3)::text) c")"
    bytes=$(copy_bytes "$1")
    echo "| $1 | $processes | $(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }') |" \
        "$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%.1f MB", (a - b) * 1024 / 1e6 }') |" \
        "$(awk -v a="$with" -v b="$without" -v c="$bytes" 'BEGIN { if (c > 0) printf "%.2f x", (a - b) * 1024 / c; else print "no file" }') |"
}

echo
echo "A list of 1000000 names:"
echo
psql -Xq -c "SELECT kestrel.create_list('tiny', 'SELECT name FROM tiny')" >/dev/null
create_ms=$(timed "SELECT kestrel.create_list('million', 'SELECT name, id FROM million ORDER BY id');")
open_ms=$(first_call_ms million)
# With its file removed, a backend's first match builds the list from the rows.
list_files million | { grep '\.list$' || true; } | xargs -r rm -f
build_ms=$(first_call_ms million)
one_ms=$(median_of_runs "$serial" "SELECT count(*) FROM (SELECT * FROM many LIMIT 200) q, LATERAL kestrel.candidates('million', q.q) c")
par_ms=$(median_of_runs "$parallel8" "SELECT count(*) FROM sample q, LATERAL kestrel.candidates('million', q.q) c")
workers=$(printf '%s\n' "$parallel8" "EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF) SELECT count(*) FROM sample q, LATERAL kestrel.candidates('million', q.q) c;" |
    psql -XAtq | sed -n 's/.*Workers Launched: \([0-9]*\).*/\1/p')
echo "| measure | value |"
echo "|---|---:|"
echo "| create_list of 1000000 rows (read, write the rows, build, save) | $(awk -v ms="$create_ms" 'BEGIN { printf "%.1f s", ms / 1000 }') |"
echo "| a backend's first match, mapping the saved file | $open_ms ms |"
echo "| a backend's first match, the file removed: built from the rows and saved | $build_ms ms |"
echo "| one query, one process (200 queries) | $(per_query "$one_ms" 200) µs |"
echo "| a join of 4000 queries, ${workers:-0} workers and the leader | $(awk -v ms="$par_ms" 'BEGIN { printf "%.2f s", ms / 1000 }'), $(per_query "$par_ms" 4000) µs a query |"

echo
echo "Memory of a parallel join for its list (8 workers and the leader):"
echo
echo "| list | processes | one copy | the join's Pss for it | / one copy |"
echo "|---|---:|---:|---:|---:|"
memory_row golden many 0.00005
memory_row million sample 0.003
