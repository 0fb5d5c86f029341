-- Bad input: each error with its SQLSTATE, and the list it would have
-- replaced left as it was.
CREATE EXTENSION kestrel;
-- The names and ids a list keeps, in the order of its positions.
CREATE FUNCTION pg_temp.kept(list text, OUT names text[], OUT ids bigint[]) LANGUAGE sql AS $$
    SELECT array_agg(u.n ORDER BY c.chunk, u.o), array_agg(u.i ORDER BY c.chunk, u.o)
    FROM kestrel.list_names c, unnest(c.names, c.ids) WITH ORDINALITY u(n, i, o)
    WHERE c.list = $1
$$;

CREATE TABLE people (id bigint, name text, born date);
INSERT INTO people VALUES (1, 'Smith John', '1970-01-01'), (2, 'Jones Mary', '1980-02-02');
SELECT kestrel.create_list('people', 'SELECT name, id FROM people');

CREATE FUNCTION pg_temp.outcome(statement text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
    EXECUTE statement;
    RETURN 'ok';
EXCEPTION WHEN OTHERS THEN
    RETURN SQLSTATE || ' ' || SQLERRM;
END
$$;

SELECT statement, pg_temp.outcome(statement) FROM (VALUES
    ($$SELECT kestrel.match('nobody', 'Smith John')$$),
    ($$SELECT * FROM kestrel.candidates('nobody', 'Smith John')$$),
    ($$SELECT kestrel.explain('nobody', 'Smith John', 1)$$),
    ($$SELECT kestrel.explain('people', 'Smith John', 3)$$),
    ($$SELECT kestrel.refresh_list('nobody')$$),
    ($$SELECT kestrel.drop_list('nobody')$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name FROM people')$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name FROM people WHERE false', replace => true)$$),
    ($$SELECT kestrel.create_list('people', $q$SELECT '  ' UNION ALL SELECT NULL$q$, replace => true)$$),
    ($$SELECT kestrel.create_list('people', 'CREATE TEMP TABLE t (x text)', replace => true)$$),
    ($$SELECT kestrel.create_list('people', 'SELECT FROM people', replace => true)$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name, id, born FROM people', replace => true)$$),
    ($$SELECT kestrel.create_list('people', 'SELECT id, name FROM people', replace => true)$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name, born FROM people', replace => true)$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name, NULL::bigint FROM people', replace => true)$$),
    ($$SELECT kestrel.create_list('people', $q$SELECT name, 'x' || id FROM people$q$, replace => true)$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name FROM nowhere', replace => true)$$),
    ($$SELECT kestrel.create_list('people', 'SELEC name FROM people', replace => true)$$)
) v(statement);

-- Every failed replacement above left the list as it was.
SELECT * FROM pg_temp.kept('people');
SELECT * FROM kestrel.candidates('people', 'Jones Mary');

-- Each function needs the privileges on kestrel.lists that the
-- documentation names, and no more: SELECT to match, and with it INSERT to
-- create, INSERT and UPDATE to replace, UPDATE to refresh, DELETE to drop.
CREATE ROLE kestrel_user;
GRANT SELECT ON people TO kestrel_user;
CREATE FUNCTION pg_temp.allowed(privileges text) RETURNS TABLE (call text, outcome text)
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM kestrel.create_list('mine', 'SELECT name FROM people', replace => true);
    REVOKE ALL ON kestrel.lists FROM kestrel_user;
    IF privileges <> '' THEN
        EXECUTE format('GRANT %s ON kestrel.lists TO kestrel_user', privileges);
    END IF;
    SET LOCAL ROLE kestrel_user;
    RETURN QUERY SELECT c, pg_temp.outcome(c) FROM (VALUES
        ($q$SELECT kestrel.match('mine', 'Smith John')$q$),
        ($q$SELECT kestrel.create_list('new', 'SELECT name FROM people')$q$),
        ($q$SELECT kestrel.create_list('mine', 'SELECT name FROM people', replace => true)$q$),
        ($q$SELECT kestrel.refresh_list('mine')$q$),
        ($q$SELECT kestrel.drop_list('mine')$q$)) v(c);
    RESET ROLE;
    DELETE FROM kestrel.lists WHERE name IN ('new', 'mine');
END
$$;
SELECT p AS privileges, a.* FROM (VALUES (''), ('INSERT, UPDATE, DELETE'), ('SELECT'),
    ('SELECT, INSERT'), ('SELECT, INSERT, UPDATE'), ('SELECT, UPDATE'), ('SELECT, DELETE')) v(p),
    LATERAL pg_temp.allowed(p) a;
-- A refresh runs the source with the privileges of the role that calls it.
REVOKE SELECT ON people FROM kestrel_user;
GRANT SELECT, UPDATE ON kestrel.lists TO kestrel_user;
SET ROLE kestrel_user;
SELECT pg_temp.outcome($$SELECT kestrel.refresh_list('people')$$);
RESET ROLE;
REVOKE ALL ON kestrel.lists FROM kestrel_user;
DROP ROLE kestrel_user;

-- A long join can be cancelled, and the backend matches again afterwards.
SET statement_timeout = '100ms';
SELECT count(*) FROM generate_series(1, 100000000) g,
    LATERAL kestrel.candidates('people', 'Smith Jon' || g) c;
RESET statement_timeout;
SELECT candidates FROM kestrel.match('people', 'Smith John');

DROP TABLE people;
DROP EXTENSION kestrel;
