-- ALTER EXTENSION kestrel UPDATE on a database that holds lists of 1.2.0:
-- they match as before and refresh, the privileges granted on the
-- functions stay, and the database ends as one made at 1.3.0.
SELECT current_database() AS db \gset
CREATE SCHEMA app;
CREATE TABLE people (id bigint, name text);
INSERT INTO people VALUES (1, 'Smith John'), (2, 'Jones Mary'), (3, 'Garcia Jose');
CREATE TABLE app.staff (name text);
INSERT INTO app.staff VALUES ('Kim Lee'), ('Lee Kim');

-- The module of 1.3.0 serves the 1.2.0 script's functions and table until
-- the update, as 1.2.0 did: create_list replaces.
CREATE EXTENSION kestrel VERSION '1.2.0';
SELECT kestrel.create_list('people', 'SELECT name FROM people');
SELECT kestrel.create_list('people', 'SELECT name, id FROM people ORDER BY id', 3);
SET search_path = app, public;
SELECT kestrel.create_list('staff', 'SELECT name FROM staff');
RESET search_path;
UPDATE people SET name = 'Smith Jon' WHERE id = 1;
SELECT kestrel.refresh_list('people');
CREATE ROLE kestrel_keeper;
CREATE ROLE kestrel_other;
REVOKE EXECUTE ON FUNCTION kestrel.create_list(text, text, integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION kestrel.create_list(text, text, integer) TO kestrel_keeper;

CREATE TABLE queries (q text);
INSERT INTO queries VALUES ('Smith Jon'), ('Jones Marie'), ('Garcia'), ('Kim Lee'), ('Lee Kin');
CREATE TABLE answers_1_2 AS
    SELECT l.list, q.q, c.* FROM (VALUES ('people'), ('staff')) l(list), queries q,
        LATERAL kestrel.candidates(l.list, q.q) c;

-- The lists of 1.2.0 take the schemas of the search_path that the updating
-- session started with: here the database's.
ALTER DATABASE :"db" SET search_path = app, public;
\c
ALTER EXTENSION kestrel UPDATE;
ALTER DATABASE :"db" RESET search_path;
\c
SELECT extversion FROM pg_extension WHERE extname = 'kestrel';
-- The names and ids a list keeps, in the order of its positions.
CREATE FUNCTION pg_temp.kept(list text, OUT names text[], OUT ids bigint[]) LANGUAGE sql AS $$
    SELECT array_agg(u.n ORDER BY c.chunk, u.o), array_agg(u.i ORDER BY c.chunk, u.o)
    FROM kestrel.list_names c, unnest(c.names, c.ids) WITH ORDINALITY u(n, i, o)
    WHERE c.list = $1
$$;
-- Their names moved to rows of kestrel.list_names.
SELECT name, search_path, name_count, k.* FROM kestrel.lists, pg_temp.kept(name) k ORDER BY name;

-- They match as before.
SELECT * FROM answers_1_2
EXCEPT ALL SELECT l.list, q.q, c.* FROM (VALUES ('people'), ('staff')) l(list), queries q,
    LATERAL kestrel.candidates(l.list, q.q) c;
SELECT count(*) FROM answers_1_2;

-- They refresh from a session of the default path, under the schemas kept.
SHOW search_path;
UPDATE app.staff SET name = 'Kim Leigh' WHERE name = 'Kim Lee';
SELECT kestrel.refresh_list('people'), kestrel.refresh_list('staff');
SELECT name, (pg_temp.kept(name)).names FROM kestrel.lists ORDER BY name;

-- create_list is the one function of four arguments: a taken name is
-- refused, and who may call it is who might before.
SELECT oid::regprocedure AS function FROM pg_proc
WHERE pronamespace = 'kestrel'::regnamespace AND proname = 'create_list';
SELECT kestrel.create_list('people', 'SELECT name FROM people');
SELECT kestrel.create_list('people', 'SELECT name FROM people', replace => true);
SELECT r AS role, has_function_privilege(r, 'kestrel.create_list(text, text, integer, boolean)',
                                         'EXECUTE') AS may_create
FROM (VALUES ('kestrel_keeper'), ('kestrel_other')) v(r);
-- pg_dump keeps those grants: none is recorded as the function's initial
-- privilege, which a dump leaves out.
SELECT count(*) AS initial_privileges FROM pg_init_privs
WHERE objoid = 'kestrel.create_list(text, text, integer, boolean)'::regprocedure;

-- The database holds what one made at 1.3.0 holds: the same objects, the
-- table's columns, constraints and triggers, the functions' arguments and
-- comments.
CREATE FUNCTION pg_temp.shape() RETURNS SETOF text LANGUAGE sql AS $$
    SELECT pg_describe_object(classid, objid, objsubid)
           || coalesce(': ' || obj_description(objid), '')
    FROM pg_depend d JOIN pg_extension e ON d.refobjid = e.oid
    WHERE e.extname = 'kestrel' AND d.deptype = 'e'
    UNION ALL
    SELECT format('column %s.%s %s %s%s', attrelid::regclass,
                  row_number() OVER (PARTITION BY attrelid ORDER BY attnum), attname,
                  format_type(atttypid, atttypmod),
                  CASE WHEN attnotnull THEN ' not null' ELSE '' END)
    FROM pg_attribute
    WHERE attrelid IN ('kestrel.lists'::regclass, 'kestrel.list_names'::regclass)
      AND attnum > 0 AND NOT attisdropped
    UNION ALL
    SELECT format('constraint %s %s', conrelid::regclass, pg_get_constraintdef(oid))
    FROM pg_constraint
    WHERE conrelid IN ('kestrel.lists'::regclass, 'kestrel.list_names'::regclass)
    UNION ALL
    SELECT 'trigger ' || pg_get_triggerdef(oid) FROM pg_trigger
    WHERE tgrelid = 'kestrel.lists'::regclass AND NOT tgisinternal
    UNION ALL
    SELECT format('function %s(%s) %s %s %s cost %s support %s', proname,
                  pg_get_function_arguments(oid), provolatile, proparallel, proisstrict, procost,
                  prosupport)
    FROM pg_proc WHERE pronamespace = 'kestrel'::regnamespace
    UNION ALL
    SELECT 'dumped ' || unnest(extconfig)::regclass FROM pg_extension WHERE extname = 'kestrel'
$$;
CREATE TABLE shape_updated AS SELECT * FROM pg_temp.shape() s;
DROP EXTENSION kestrel;
CREATE EXTENSION kestrel;
SELECT 'updated only' AS "where", s FROM (SELECT * FROM shape_updated EXCEPT SELECT * FROM pg_temp.shape()) d(s)
UNION ALL
SELECT 'made at 1.3.0 only', s FROM (SELECT * FROM pg_temp.shape() EXCEPT SELECT * FROM shape_updated) d(s);
SELECT count(*) > 20 AS "compared" FROM shape_updated;

DROP TABLE shape_updated, answers_1_2, queries, people;
DROP SCHEMA app CASCADE;
DROP ROLE kestrel_keeper, kestrel_other;
DROP EXTENSION kestrel;
