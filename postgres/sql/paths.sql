-- A list's source names the same relations, functions, operators and types
-- at every refresh as at its creation: it runs under the schemas the
-- creating session's search_path named, kept with the definition, and
-- pg_temp last; it may read no temporary relation.
CREATE EXTENSION kestrel;
-- The names and ids a list keeps, in the order of its positions.
CREATE FUNCTION pg_temp.kept(list text, OUT names text[], OUT ids bigint[]) LANGUAGE sql AS $$
    SELECT array_agg(u.n ORDER BY c.chunk, u.o), array_agg(u.i ORDER BY c.chunk, u.o)
    FROM kestrel.list_names c, unnest(c.names, c.ids) WITH ORDINALITY u(n, i, o)
    WHERE c.list = $1
$$;

CREATE SCHEMA app;
CREATE TABLE public.staff (name text);
INSERT INTO public.staff VALUES ('Public Person');
CREATE TABLE app.staff (name text);
INSERT INTO app.staff VALUES ('Smith John'), ('Jones Mary');
-- A function, an operator and a type of each schema, of the same names.
CREATE FUNCTION public.tidy(text) RETURNS text LANGUAGE sql AS $$ SELECT 'Public ' || $1 $$;
CREATE FUNCTION app.tidy(text) RETURNS text LANGUAGE sql AS $$ SELECT $1 $$;
CREATE FUNCTION public.twice(text) RETURNS text LANGUAGE sql AS $$ SELECT $1 || ' ' || $1 $$;
CREATE FUNCTION app.shout(text) RETURNS text LANGUAGE sql AS $$ SELECT upper($1) $$;
CREATE OPERATOR public.!! (RIGHTARG = text, FUNCTION = public.twice);
CREATE OPERATOR app.!! (RIGHTARG = text, FUNCTION = app.shout);
CREATE DOMAIN public.label AS text CHECK (VALUE LIKE 'Public%');
CREATE DOMAIN app.label AS text;

-- Created under SET search_path = app, public, refreshed from the default
-- path: the source still reads app.staff, calls app.tidy and app.!!, and
-- casts to app.label.
SET search_path = app, public;
SELECT kestrel.create_list('staff', 'SELECT name FROM staff');
SELECT kestrel.create_list('staff words',
    'SELECT (!! tidy(name))::label FROM staff ORDER BY name');
RESET search_path;
SELECT name, search_path, (pg_temp.kept(name)).names FROM kestrel.lists ORDER BY name;
SELECT kestrel.refresh_list('staff'), kestrel.refresh_list('staff words');
SELECT name, (pg_temp.kept(name)).names FROM kestrel.lists ORDER BY name;

-- A temporary table of the same name does not stand in for the list's
-- table, whichever session refreshes it.
CREATE TEMP TABLE staff (name text);
INSERT INTO staff VALUES ('Mallory Evil');
SET search_path = pg_temp, app, public;
SELECT kestrel.refresh_list('staff');
SELECT names FROM pg_temp.kept('staff');

-- The path named first pg_temp: it is kept without it, and pg_temp comes
-- last, so the source reads app.staff.
SELECT kestrel.create_list('first temp', 'SELECT name FROM staff');
SELECT search_path, (pg_temp.kept(name)).names FROM kestrel.lists WHERE name = 'first temp';
RESET search_path;

-- A source that reads a temporary relation is refused, at its creation
-- and at a refresh: another session could not read the same one.
CREATE FUNCTION pg_temp.outcome(statement text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
    EXECUTE statement;
    RETURN 'ok';
EXCEPTION WHEN OTHERS THEN
    RETURN SQLSTATE || ' ' || SQLERRM;
END
$$;
CREATE TEMP VIEW staff_view AS SELECT name FROM app.staff;
CREATE TEMP SEQUENCE seq;
CREATE TABLE app.gone (name text);
INSERT INTO app.gone VALUES ('Kim Lee');
SET search_path = app;
SELECT kestrel.create_list('gone', 'SELECT name FROM gone');
RESET search_path;
DROP TABLE app.gone;
CREATE TEMP TABLE gone (name text);
INSERT INTO gone VALUES ('Mallory Evil');
SELECT statement, pg_temp.outcome(statement) FROM (VALUES
    ($$SELECT kestrel.create_list('temp', 'SELECT name FROM pg_temp.staff')$$),
    ($$SELECT kestrel.create_list('temp', 'SELECT name FROM staff_view')$$),
    ($$SELECT kestrel.create_list('temp', 'SELECT s.name FROM app.staff s JOIN pg_temp.staff USING (name)')$$),
    ($$SELECT kestrel.create_list('temp', $q$SELECT 'Smith John' WHERE nextval('pg_temp.seq') > 0$q$)$$),
    ($$SELECT kestrel.refresh_list('gone')$$)
) v(statement);
SELECT names FROM pg_temp.kept('gone');

-- "$user" names the creating role's own schema: the path keeps that
-- schema's name, not "$user", which would follow whoever refreshes.  A
-- refresh needs USAGE on every schema of the path (the search_path would
-- pass over it and find the names elsewhere), and a schema gone since is
-- an error for the same reason.
CREATE ROLE kestrel_owner;
CREATE ROLE kestrel_other;
CREATE SCHEMA kestrel_owner AUTHORIZATION kestrel_owner;
GRANT SELECT, INSERT, UPDATE ON kestrel.lists TO kestrel_owner, kestrel_other;
GRANT SELECT ON public.staff TO kestrel_owner, kestrel_other;
SET ROLE kestrel_owner;
CREATE TABLE kestrel_owner.staff AS SELECT 'Owner Own'::text AS name;
SHOW search_path;
SELECT kestrel.create_list('own', 'SELECT name FROM staff');
RESET ROLE;
SELECT search_path, (pg_temp.kept(name)).names FROM kestrel.lists WHERE name = 'own';
SET ROLE kestrel_other;
SELECT pg_temp.outcome($$SELECT kestrel.refresh_list('own')$$);
RESET ROLE;
GRANT USAGE ON SCHEMA kestrel_owner TO kestrel_other;
SET ROLE kestrel_other;
SELECT pg_temp.outcome($$SELECT kestrel.refresh_list('own')$$);
RESET ROLE;
GRANT SELECT ON kestrel_owner.staff TO kestrel_other;
SET ROLE kestrel_other;
SELECT kestrel.refresh_list('own');
RESET ROLE;
SELECT names FROM pg_temp.kept('own');
DROP SCHEMA kestrel_owner CASCADE;
SELECT pg_temp.outcome($$SELECT kestrel.refresh_list('own')$$);
REVOKE ALL ON kestrel.lists FROM kestrel_owner, kestrel_other;
REVOKE ALL ON public.staff FROM kestrel_owner, kestrel_other;
DROP ROLE kestrel_owner, kestrel_other;

-- The refresh's own search_path is left as it was, after a success and
-- after an error caught by the caller.
SET search_path = public;
SELECT kestrel.refresh_list('staff');
SHOW search_path;
SELECT pg_temp.outcome($$SELECT kestrel.refresh_list('gone')$$);
SHOW search_path;
RESET search_path;

DROP TABLE public.staff;
DROP SCHEMA app CASCADE;
DROP FUNCTION public.tidy(text), public.twice(text) CASCADE;
DROP DOMAIN public.label;
DROP EXTENSION kestrel;
