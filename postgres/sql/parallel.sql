-- Parallel workers build the list for themselves and answer as the leader.
CREATE EXTENSION kestrel;
-- The setting that runs a whole plan in a worker has two names.
SELECT current_setting('server_version_num')::int >= 160000 AS debug_parallel_query \gset
\if :debug_parallel_query
\set whole_plan_in_worker 'SET debug_parallel_query = on'
\set plans_as_planned 'RESET debug_parallel_query'
\else
\set whole_plan_in_worker 'SET force_parallel_mode = on'
\set plans_as_planned 'RESET force_parallel_mode'
\endif

CREATE TABLE people AS
    SELECT g AS id, s || ' ' || f AS name
    FROM generate_series(1, 400) g,
         LATERAL (SELECT (ARRAY['Smith', 'Jones', 'Garcia', 'Nguyen', 'Müller', 'de la Cruz',
                                'O''Brien', 'van der Berg'])[1 + g % 8] AS s,
                         (ARRAY['John', 'Mary', 'Jose', 'Minh', 'Hans', 'Maria', 'Sean', 'Pieter',
                                'Ann', 'Peter'])[1 + g / 8 % 10]
                         || CASE WHEN g > 80 THEN ' ' || chr(65 + g % 26) ELSE '' END AS f) n;
SELECT kestrel.create_list('people', 'SELECT name, id FROM people ORDER BY id');
-- Queries: the names with a letter dropped, swapped round, and blank ones.
CREATE TABLE queries AS
    SELECT row_number() OVER () AS line, q FROM (
        SELECT left(name, 3) || substr(name, 5) AS q FROM people
        UNION ALL SELECT split_part(name, ' ', 2) || ' ' || split_part(name, ' ', 1) FROM people
        UNION ALL SELECT '' UNION ALL SELECT NULL) v;
ANALYZE people, queries;

CREATE TABLE serial_answers AS
    SELECT line, c.* FROM queries, LATERAL kestrel.candidates('people', q) c;

-- The whole plan in one worker.
:whole_plan_in_worker;
EXPLAIN (COSTS OFF)
    SELECT line, c.* FROM queries, LATERAL kestrel.candidates('people', q) c;
CREATE TABLE single_worker AS
    SELECT line, c.* FROM queries, LATERAL kestrel.candidates('people', q) c;
:plans_as_planned;

-- The queries shared among workers.
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 2;
EXPLAIN (COSTS OFF)
    SELECT line, c.* FROM queries, LATERAL kestrel.candidates('people', q) c;
CREATE TABLE workers AS
    SELECT line, c.* FROM queries, LATERAL kestrel.candidates('people', q) c;
EXPLAIN (COSTS OFF)
    SELECT line, (kestrel.match('people', q)).* FROM queries;
CREATE TABLE workers_match AS
    SELECT line, m.* FROM queries, LATERAL kestrel.match('people', q) m;
RESET ALL;

SELECT (SELECT count(*) FROM serial_answers) AS rows,
       (SELECT count(*) FROM (TABLE serial_answers EXCEPT ALL TABLE single_worker) d)
     + (SELECT count(*) FROM (TABLE single_worker EXCEPT ALL TABLE serial_answers) d) AS "single worker differs",
       (SELECT count(*) FROM (TABLE serial_answers EXCEPT ALL TABLE workers) d)
     + (SELECT count(*) FROM (TABLE workers EXCEPT ALL TABLE serial_answers) d) AS "workers differ",
       (SELECT count(*) FROM workers_match w
        LEFT JOIN (SELECT line, array_agg(candidate ORDER BY rank) AS candidates,
                          array_agg(id ORDER BY rank) AS ids
                   FROM serial_answers GROUP BY line) s USING (line)
        WHERE coalesce(w.candidates, '{}') <> coalesce(s.candidates, '{}')
           OR coalesce(w.ids, '{}') <> coalesce(s.ids, '{}')) AS "match differs";

-- A refresh is seen by the next statement's workers.
UPDATE people SET name = 'Zyx Quentin' WHERE id = 1;
SELECT kestrel.refresh_list('people');
:whole_plan_in_worker;
SELECT candidate FROM kestrel.candidates('people', 'Zyx Quentin');
:plans_as_planned;

DROP TABLE people, queries, serial_answers, single_worker, workers, workers_match;
DROP EXTENSION kestrel;
