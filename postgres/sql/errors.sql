-- Bad input: each error with its SQLSTATE, and the list it would have
-- replaced left as it was.
CREATE EXTENSION kestrel;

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
    ($$SELECT kestrel.create_list('people', 'SELECT g::text FROM generate_series(1, 16001) g')$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name FROM people WHERE false')$$),
    ($$SELECT kestrel.create_list('people', $q$SELECT '  ' UNION ALL SELECT NULL$q$)$$),
    ($$SELECT kestrel.create_list('people', 'CREATE TEMP TABLE t (x text)')$$),
    ($$SELECT kestrel.create_list('people', 'SELECT FROM people')$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name, id, born FROM people')$$),
    ($$SELECT kestrel.create_list('people', 'SELECT id, name FROM people')$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name, born FROM people')$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name, NULL::bigint FROM people')$$),
    ($$SELECT kestrel.create_list('people', $q$SELECT name, 'x' || id FROM people$q$)$$),
    ($$SELECT kestrel.create_list('people', 'SELECT name FROM nowhere')$$),
    ($$SELECT kestrel.create_list('people', 'SELEC name FROM people')$$)
) v(statement);

-- Exactly the limit is fine.
SELECT kestrel.create_list('limit', 'SELECT g::text FROM generate_series(1, 16000) g');
SELECT kestrel.drop_list('limit');

-- Every failed replacement above left the list as it was.
SELECT names, ids FROM kestrel.lists WHERE name = 'people';
SELECT * FROM kestrel.candidates('people', 'Jones Mary');

-- Matching reads the names of kestrel.lists: a role that may not read the
-- table may not match.
CREATE ROLE kestrel_reader;
SET ROLE kestrel_reader;
SELECT pg_temp.outcome($$SELECT kestrel.match('people', 'Smith John')$$);
SELECT pg_temp.outcome($$SELECT kestrel.create_list('mine', 'SELECT ''Smith John''')$$);
RESET ROLE;
GRANT SELECT ON kestrel.lists TO kestrel_reader;
SET ROLE kestrel_reader;
SELECT candidates FROM kestrel.match('people', 'Smith John');
RESET ROLE;
-- With the privileges the documentation names, a role keeps lists of its own.
GRANT INSERT, UPDATE, DELETE ON kestrel.lists TO kestrel_reader;
SET ROLE kestrel_reader;
SELECT kestrel.create_list('mine', $$SELECT 'Smith John'$$);
SELECT kestrel.refresh_list('mine');
SELECT kestrel.drop_list('mine');
RESET ROLE;
REVOKE ALL ON kestrel.lists FROM kestrel_reader;
DROP ROLE kestrel_reader;

-- A long join can be cancelled, and the backend matches again afterwards.
SET statement_timeout = '100ms';
SELECT count(*) FROM generate_series(1, 100000000) g,
    LATERAL kestrel.candidates('people', 'Smith Jon' || g) c;
RESET statement_timeout;
SELECT candidates FROM kestrel.match('people', 'Smith John');

DROP TABLE people;
DROP EXTENSION kestrel;
