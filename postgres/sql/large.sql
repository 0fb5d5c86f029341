-- A list past 16000 names: its names in chunks of kestrel.list_names,
-- matched at every position (past 16-bit positions and the chunks' edges)
-- in this backend, in another and in parallel workers alike; one file of
-- each version for the whole server, made again when it is damaged; the
-- planner's cost grows with the list; no thread is started.
CREATE EXTENSION kestrel;

-- 40000 distinct names, a few blank rows among them (whose row numbers
-- count, so that positions and ids part).
CREATE TABLE big AS
    SELECT g AS id,
           CASE WHEN g % 4999 = 0 THEN '  '
                ELSE (ARRAY['Smith', 'Jones', 'Garcia', 'Nguyen', 'Müller', 'de la Cruz', 'O''Brien',
                            'van der Berg', 'Kowalski', 'Dubois', 'Rossi', 'Novak'])[1 + g % 12]
                     || ' ' || (ARRAY['John', 'Mary', 'Jose', 'Minh', 'Hans', 'Maria', 'Sean',
                                      'Pieter', 'Anna', 'Jan', 'Marie', 'Luca', 'Petra'])[1 + g / 12 % 13]
                     || ' ' || chr(65 + g / 156 % 26) || chr(65 + g / 4056 % 26) || (g % 7)
           END AS name
    FROM generate_series(1, 40000) g;
SELECT kestrel.create_list('big', 'SELECT name FROM big ORDER BY id');
SELECT count(*) AS chunks, min(cardinality(names)) AS fewest, max(cardinality(names)) AS most,
       sum(cardinality(names)) AS names
FROM kestrel.list_names WHERE list = 'big';
SELECT name_count FROM kestrel.lists WHERE name = 'big';

-- Queries at the edges: the first and last names, those around each chunk's
-- end, 16000, 32767 and 32768; each as it stands, with a letter dropped,
-- and with its words swapped.
CREATE TABLE edges AS
    SELECT b.id, b.name FROM big b
    WHERE b.name <> '  ' AND (b.id IN (1, 2, 16000, 16001, 16002, 32767, 32768, 32769, 32770, 40000)
                              OR b.id % 10000 IN (9998, 9999, 0, 1, 2));
CREATE TABLE queries AS
    SELECT row_number() OVER (ORDER BY e.id, v.kind) AS line, e.id AS source, v.kind, v.q
    FROM edges e,
         LATERAL (VALUES ('as listed', e.name),
                         ('letter dropped', left(e.name, 3) || substr(e.name, 5)),
                         ('words swapped', split_part(e.name, ' ', 2) || ' ' || split_part(e.name, ' ', 1))) v(kind, q);
ANALYZE big, queries;

-- A name as listed is an exact match of its own id; every candidate is the
-- name of its id.
SELECT q.source, m.certainty, m.ids FROM queries q, LATERAL kestrel.match('big', q.q) m
WHERE q.kind = 'as listed' AND (m.certainty <> 10 OR m.ids <> ARRAY[q.source]::bigint[]);
SELECT count(*) AS candidates,
       count(*) FILTER (WHERE c.candidate <> btrim(b.name)) AS "not the name of its id"
FROM queries q, LATERAL kestrel.candidates('big', q.q) c JOIN big b ON b.id = c.id;
CREATE TABLE here AS
    SELECT q.line, c.* FROM queries q, LATERAL kestrel.candidates('big', q.q) c;

-- Parallel workers, and another backend, answer the same.
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 2;
EXPLAIN (COSTS OFF) SELECT q.line, c.* FROM queries q, LATERAL kestrel.candidates('big', q.q) c;
CREATE TABLE workers AS
    SELECT q.line, c.* FROM queries q, LATERAL kestrel.candidates('big', q.q) c;
RESET ALL;
\c
CREATE TABLE other AS
    SELECT q.line, c.* FROM queries q, LATERAL kestrel.candidates('big', q.q) c;
SELECT (SELECT count(*) FROM here) AS rows,
       (SELECT count(*) FROM ((TABLE here EXCEPT ALL TABLE workers)
                              UNION ALL (TABLE workers EXCEPT ALL TABLE here)) d) AS "workers differ",
       (SELECT count(*) FROM ((TABLE here EXCEPT ALL TABLE other)
                              UNION ALL (TABLE other EXCEPT ALL TABLE here)) d) AS "another differs";

-- The server keeps one file of each list's version, and the ids beside it,
-- named by the version and the transaction that wrote it.
SELECT kestrel.create_list('mid', 'SELECT name, id FROM big WHERE id <= 12000 ORDER BY id');
CREATE FUNCTION kestrel_files(list text) RETURNS SETOF text LANGUAGE sql AS $$
    SELECT replace(f, concat_ws('-', l.oid, lpad(to_hex(hashtextextended(list, 0)), 16, '0'),
                                d.version, d.xmin), 'KEY')
    FROM pg_database db, pg_class l, kestrel.lists d,
         pg_ls_dir('pgsql_tmp_kestrel/' || db.oid, true, false) f
    WHERE db.datname = current_database() AND l.oid = 'kestrel.lists'::regclass
      AND d.name = list AND f LIKE '%-' || lpad(to_hex(hashtextextended(list, 0)), 16, '0') || '-%'
    ORDER BY 1
$$;
CREATE FUNCTION kestrel_file(list text, suffix text) RETURNS text LANGUAGE sql AS $$
    SELECT current_setting('data_directory') || '/pgsql_tmp_kestrel/' || db.oid || '/' || f
    FROM pg_database db, pg_ls_dir('pgsql_tmp_kestrel/' || db.oid) f
    WHERE db.datname = current_database()
      AND f LIKE '%-' || lpad(to_hex(hashtextextended(list, 0)), 16, '0') || '-%' || suffix
$$;
SELECT * FROM kestrel_files('mid');
CREATE TABLE mid_here AS
    SELECT q.line, c.* FROM queries q, LATERAL kestrel.candidates('mid', q.q) c;

-- A damaged file, or ids damaged, are refused and made again.
DO $$
BEGIN
    EXECUTE format($q$COPY (SELECT 'not a list') TO %L$q$, kestrel_file('mid', '.list'));
END
$$;
\c
CREATE TABLE mid_again AS
    SELECT q.line, c.* FROM queries q, LATERAL kestrel.candidates('mid', q.q) c;
SELECT count(*) AS "rebuilt differs" FROM ((TABLE mid_here EXCEPT ALL TABLE mid_again)
                                          UNION ALL (TABLE mid_again EXCEPT ALL TABLE mid_here)) d;
SELECT (pg_stat_file(kestrel_file('mid', '.list'))).size > 100000 AS "saved again";
DO $$
BEGIN
    EXECUTE format($q$COPY (SELECT 'not ids') TO %L$q$, kestrel_file('mid', '.ids'));
END
$$;
\c
SELECT count(*) AS "ids rebuilt differs"
FROM (SELECT q.line, c.* FROM queries q, LATERAL kestrel.candidates('mid', q.q) c
      EXCEPT ALL TABLE mid_here) d;
SELECT (pg_stat_file(kestrel_file('mid', '.ids'))).size AS "ids bytes";

-- A refresh leaves the file of the new version alone; a drop, none.
UPDATE big SET name = 'Zyx Quentin' WHERE id = 1;
SELECT kestrel.refresh_list('mid');
SELECT * FROM kestrel_files('mid');
SELECT ids FROM kestrel.match('mid', 'Zyx Quentin');
SELECT kestrel.drop_list('mid');
SELECT count(*) AS "files left" FROM pg_database db, pg_ls_dir('pgsql_tmp_kestrel/' || db.oid) f
WHERE db.datname = current_database()
  AND f LIKE '%-' || lpad(to_hex(hashtextextended('mid', 0)), 16, '0') || '-%';

-- The planner's cost of a call grows with the list it names: a match with
-- its names, an explanation (a whole sort) more.
SELECT kestrel.create_list('small', $$VALUES ('Smith John'), ('Jones Mary')$$);
CREATE FUNCTION plan_cost(statement text) RETURNS float8 LANGUAGE plpgsql AS $$
DECLARE
    plan json;
BEGIN
    EXECUTE 'EXPLAIN (FORMAT JSON) ' || statement INTO plan;
    RETURN (plan -> 0 -> 'Plan' ->> 'Total Cost')::float8;
END
$$;
SELECT round((plan_cost($$SELECT kestrel.match('big', 'x')$$)
              / plan_cost($$SELECT kestrel.match('small', 'x')$$))::numeric, -1) AS "match big / small",
       round((plan_cost($$SELECT kestrel.explain('big', 'x', 1)$$)
              / plan_cost($$SELECT kestrel.match('big', 'x')$$))::numeric, 1) AS "explain / match";
-- A list the planner cannot name is costed as declared: 1000 operators.
CREATE TABLE named (l text);
INSERT INTO named VALUES ('big');
ANALYZE named;
SELECT plan_cost($$SELECT kestrel.match(l, 'x') FROM named$$)
       - plan_cost($$SELECT l FROM named$$) AS "unnamed list";

-- A backend matches on its own thread alone.
SELECT (regexp_match(pg_read_file('/proc/' || pg_backend_pid() || '/status'),
                     'Threads:\s+(\d+)'))[1] AS threads;

SELECT kestrel.drop_list('big');
DROP FUNCTION kestrel_files(text), kestrel_file(text, text), plan_cost(text);
DROP TABLE big, edges, queries, here, workers, other, mid_here, mid_again, named;
DROP EXTENSION kestrel;
