-- kestrel 1.2.0 to 1.3.0, run by ALTER EXTENSION kestrel UPDATE.  Each part
-- below is one change of the interface or of the storage, in the order the
-- 1.3.0 script (kestrel.sql) makes the same objects; a database updated here
-- and one created at 1.3.0 hold the same objects, columns in the same order.

\echo Use "ALTER EXTENSION kestrel UPDATE" to load this file. \quit

-- 1. A list's source runs under the schemas its creating session named.
--
-- The lists defined before take those of the search_path this session
-- started with (the server's, the database's or the role's setting: an
-- extension's script runs under a search_path of its own), as this session
-- resolves it, its temporary schema left out.
ALTER TABLE kestrel.lists ADD COLUMN search_path text[];

DO $$
DECLARE
    script_path text := pg_catalog.current_setting('search_path');
    schemas text[];
BEGIN
    PERFORM pg_catalog.set_config('search_path',
        (SELECT reset_val FROM pg_catalog.pg_settings WHERE name = 'search_path'), true);
    schemas := ARRAY(SELECT u.s::pg_catalog.text
                     FROM pg_catalog.unnest(pg_catalog.current_schemas(false)) WITH ORDINALITY u(s, n)
                     WHERE NOT EXISTS (SELECT FROM pg_catalog.pg_namespace t
                                       WHERE t.oid OPERATOR(pg_catalog.=) pg_catalog.pg_my_temp_schema()
                                         AND t.nspname OPERATOR(pg_catalog.=) u.s)
                     ORDER BY u.n);
    PERFORM pg_catalog.set_config('search_path', script_path, true);
    UPDATE kestrel.lists SET search_path = schemas;
END
$$;

ALTER TABLE kestrel.lists ALTER COLUMN search_path SET NOT NULL;

-- 2. create_list refuses a name that is taken, unless replace => true.
--
-- The function of three arguments is replaced, not overloaded, so that
-- create_list(name, source) names one function.  Whatever a REVOKE or GRANT
-- had made of the EXECUTE privilege on it carries over to the new one; a
-- grant made by an extension's script is recorded as the function's initial
-- privilege, which pg_dump leaves out, so the record is removed: the new
-- function's initial privilege is the default, as at CREATE EXTENSION, and
-- pg_dump keeps the grants.  (From PostgreSQL 17 on, that record is tied to
-- the roles it names and stays; the grants then stay out of a dump.)
ALTER FUNCTION kestrel.create_list(text, text, integer) RENAME TO create_list_1_2;

CREATE FUNCTION kestrel.create_list(name text, source text, max_choices integer DEFAULT 5,
                                    replace boolean DEFAULT false)
RETURNS integer
AS 'MODULE_PATHNAME', 'kestrel_create_list'
LANGUAGE C STRICT VOLATILE PARALLEL UNSAFE COST 100000;

COMMENT ON FUNCTION kestrel.create_list(text, text, integer, boolean) IS
    'defines a list by a query whose first column is the names, its optional second their ids, or replaces one (replace => true); answers the names it holds';

DO $$
DECLARE
    old_acl aclitem[] := (SELECT proacl FROM pg_catalog.pg_proc
                          WHERE oid OPERATOR(pg_catalog.=)
                                'kestrel.create_list_1_2(text, text, integer)'::pg_catalog.regprocedure);
    grant_ record;
BEGIN
    IF old_acl IS NULL THEN
        RETURN;  -- the default: EXECUTE for PUBLIC, as the new function has
    END IF;
    REVOKE ALL ON FUNCTION kestrel.create_list(text, text, integer, boolean) FROM PUBLIC;
    FOR grant_ IN SELECT a.grantee, a.is_grantable FROM pg_catalog.aclexplode(old_acl) a
                  WHERE a.privilege_type OPERATOR(pg_catalog.=) 'EXECUTE' LOOP
        EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION kestrel.create_list(text, text, integer, boolean) TO %s%s',
            CASE WHEN grant_.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC'
                 ELSE grant_.grantee::pg_catalog.regrole::pg_catalog.text END,
            CASE WHEN grant_.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END);
    END LOOP;
    IF pg_catalog.current_setting('server_version_num')::integer OPERATOR(pg_catalog.<) 170000 THEN
        DELETE FROM pg_catalog.pg_init_privs
        WHERE classoid OPERATOR(pg_catalog.=) 'pg_catalog.pg_proc'::pg_catalog.regclass
          AND objoid OPERATOR(pg_catalog.=)
              'kestrel.create_list(text, text, integer, boolean)'::pg_catalog.regprocedure
          AND objsubid OPERATOR(pg_catalog.=) 0;
    END IF;
END
$$;

DROP FUNCTION kestrel.create_list_1_2(text, text, integer);

-- 3. A list's names leave its row for rows of their own, a chunk of some
-- 10000 names a row, and the planner costs a call by the list it names.
--
-- A text[] of the row held them all: a value is capped at 1 GB, and read
-- whole by every backend.  The names of the lists made before move as
-- they are (the kept names of their sources), in chunks of 10000; the
-- rows rewritten without the arrays release them at the next VACUUM.
CREATE TABLE kestrel.list_names (
    list text COLLATE "C" REFERENCES kestrel.lists (name) ON UPDATE CASCADE ON DELETE CASCADE,
    chunk integer,
    names text[] NOT NULL,
    ids bigint[] NOT NULL,
    PRIMARY KEY (list, chunk),
    CHECK (array_ndims(names) = 1 AND array_ndims(ids) = 1
           AND cardinality(names) = cardinality(ids))
);

INSERT INTO kestrel.list_names (list, chunk, names, ids)
SELECT l.name, (e.n OPERATOR(pg_catalog.-) 1) OPERATOR(pg_catalog./) 10000,
       pg_catalog.array_agg(e.entry ORDER BY e.n), pg_catalog.array_agg(e.id ORDER BY e.n)
FROM kestrel.lists l,
     LATERAL (SELECT u.entry, u.id, pg_catalog.row_number() OVER (ORDER BY u.n) AS n
              FROM ROWS FROM (pg_catalog.unnest(l.names), pg_catalog.unnest(l.ids))
                   WITH ORDINALITY u(entry, id, n)
              WHERE u.entry IS NOT NULL) e
GROUP BY l.name, (e.n OPERATOR(pg_catalog.-) 1) OPERATOR(pg_catalog./) 10000;

ALTER TABLE kestrel.lists ADD COLUMN name_count integer;
UPDATE kestrel.lists l
SET name_count = (SELECT pg_catalog.count(*) FROM pg_catalog.unnest(l.names) u(entry)
                  WHERE u.entry IS NOT NULL);
ALTER TABLE kestrel.lists DROP COLUMN names, DROP COLUMN ids,
    ALTER COLUMN name_count SET NOT NULL,
    ADD CONSTRAINT lists_name_count_check CHECK (name_count OPERATOR(pg_catalog.>=) 0);

COMMENT ON TABLE kestrel.lists IS
    'definitions of the match lists: the source query and what it is run under';
COMMENT ON TABLE kestrel.list_names IS
    'the names and ids the source of each match list returned, in chunks of some 10000';
SELECT pg_catalog.pg_extension_config_dump('kestrel.list_names', '');

CREATE FUNCTION kestrel.list_cost(internal)
RETURNS internal
AS 'MODULE_PATHNAME', 'kestrel_list_cost'
LANGUAGE C STRICT STABLE PARALLEL SAFE;

COMMENT ON FUNCTION kestrel.list_cost(internal) IS
    'the planner''s cost of a match, candidates or explain call on the list it names';

ALTER FUNCTION kestrel.match(text, text) SUPPORT kestrel.list_cost;
ALTER FUNCTION kestrel.candidates(text, text) SUPPORT kestrel.list_cost;
ALTER FUNCTION kestrel.explain(text, text, bigint) SUPPORT kestrel.list_cost;
