-- Defining, refreshing and dropping lists: what a list keeps of its source,
-- the ids, and the definitions as kestrel.lists holds them.
CREATE EXTENSION kestrel;
-- The names and ids a list keeps, in the order of its positions.
CREATE FUNCTION pg_temp.kept(list text, OUT names text[], OUT ids bigint[]) LANGUAGE sql AS $$
    SELECT array_agg(u.n ORDER BY c.chunk, u.o), array_agg(u.i ORDER BY c.chunk, u.o)
    FROM kestrel.list_names c, unnest(c.names, c.ids) WITH ORDINALITY u(n, i, o)
    WHERE c.list = $1
$$;

CREATE TABLE people (id bigint, name text);
INSERT INTO people VALUES
    (7, 'Smith John'), (3, '  Jones   Mary  '), (5, ''), (9, NULL), (4, '   '),
    (8, E'Tab\tName'), (2, 'Smith John');

-- Names are trimmed of spaces (tabs stay), blank and null ones skipped,
-- duplicates kept; the ids are the source's second column.
SELECT kestrel.create_list('people', 'SELECT name, id FROM people ORDER BY id');
SELECT name, source, max_choices, k.*, search_path FROM kestrel.lists, pg_temp.kept(name) k;
SELECT * FROM kestrel.candidates('people', 'Smith John');
SELECT * FROM kestrel.candidates('people', 'Jones Mary');

-- Without an id column, a name's id is its row's number in the source,
-- blank rows counted.
SELECT kestrel.create_list('numbered', 'SELECT name FROM people ORDER BY id');
SELECT * FROM pg_temp.kept('numbered');

-- Ids of any type that casts to bigint; names of any text type.
SELECT kestrel.create_list('cast',
    $$SELECT name::varchar(20), (id * 1.5)::numeric FROM people WHERE name <> '' ORDER BY id$$);
SELECT ids FROM pg_temp.kept('cast');
SELECT kestrel.create_list('cast', $$SELECT 'Kim Lee'::char(10), '12'::text$$, replace => true);
SELECT * FROM pg_temp.kept('cast');
SELECT kestrel.create_list('cast', $$VALUES ('Lee Kim'::name, 5::smallint)$$, replace => true);
SELECT * FROM pg_temp.kept('cast');

-- max_choices bounds the candidates; 0 or less gives exact matches only,
-- and above 20 counts as 20.
CREATE TABLE many AS SELECT g AS id, 'Smith Jo' || chr(96 + g) AS name FROM generate_series(1, 26) g;
CREATE FUNCTION pg_temp.candidates_with(max_choices int, query text) RETURNS int LANGUAGE sql AS $$
    SELECT kestrel.create_list('many', 'SELECT name, id FROM many', max_choices, replace => true);
    SELECT cardinality((kestrel.match('many', query)).candidates);
$$;
SELECT c AS max_choices, pg_temp.candidates_with(c, 'Smith Jo') AS candidates,
       pg_temp.candidates_with(c, 'Smith Job') AS "exact candidates"
FROM (VALUES (-100000), (0), (1), (5), (20), (21), (100000)) v(c);

-- Replacing a list and refreshing it run the source again; a refresh
-- keeps the source and max_choices.  A name that is taken is refused
-- unless replace => true, and the list is left as it was.
UPDATE people SET name = 'Smith Jon' WHERE id = 7;
SELECT kestrel.refresh_list('people');
SELECT * FROM pg_temp.kept('people');
SELECT * FROM kestrel.candidates('people', 'Smith Jon');
SELECT kestrel.create_list('people', 'SELECT name, id FROM people WHERE id > 5', 2);
SELECT source, max_choices, k.* FROM kestrel.lists, pg_temp.kept(name) k WHERE name = 'people';
SELECT kestrel.create_list('people', 'SELECT name, id FROM people WHERE id > 5', 2, true);
SELECT source, max_choices, k.* FROM kestrel.lists, pg_temp.kept(name) k WHERE name = 'people';
-- Replacing a name that is free creates the list.
SELECT kestrel.create_list('fresh', $$SELECT 'Kim Lee'$$, replace => true);
SELECT kestrel.drop_list('fresh');

-- The change is transactional: a definition rolled back leaves the list
-- as it was, in this backend too.
BEGIN;
SELECT kestrel.create_list('people', $$SELECT 'Someone Else'$$, replace => true);
SELECT candidates FROM kestrel.match('people', 'Someone Else');
ROLLBACK;
SELECT candidates FROM kestrel.match('people', 'Someone Else');
BEGIN;
SELECT kestrel.drop_list('people');
ROLLBACK;
SELECT candidates FROM kestrel.match('people', 'Smith Jon');
BEGIN;
SAVEPOINT before;
SELECT kestrel.create_list('people', $$SELECT 'Someone Else'$$, replace => true);
SELECT candidates FROM kestrel.match('people', 'Someone Else');
ROLLBACK TO SAVEPOINT before;
SELECT candidates FROM kestrel.match('people', 'Someone Else');
COMMIT;

-- A definition written by hand takes a new version too, and the backend
-- takes the list again: here with one candidate.
SELECT * FROM kestrel.candidates('people', 'Smith');
UPDATE kestrel.lists SET max_choices = 1 WHERE name = 'people';
SELECT * FROM kestrel.candidates('people', 'Smith');

-- The definitions are configuration of the extension, kept by pg_dump.
SELECT unnest(extconfig)::regclass AS dumped FROM pg_extension WHERE extname = 'kestrel' ORDER BY 1;

-- Strict: a null argument answers null and changes nothing.
SELECT kestrel.create_list(NULL, 'SELECT 1') IS NULL AS "null name",
       kestrel.create_list('people', NULL) IS NULL AS "null source",
       kestrel.create_list('people', 'SELECT name FROM people', NULL) IS NULL AS "null max_choices",
       kestrel.create_list('people', 'SELECT name FROM people', 5, NULL) IS NULL AS "null replace",
       kestrel.refresh_list(NULL) IS NULL AS "null refresh";
SELECT count(*) FROM kestrel.lists WHERE name = 'people';

SELECT kestrel.drop_list('numbered');
SELECT kestrel.drop_list('cast');
SELECT kestrel.drop_list('many');
SELECT name FROM kestrel.lists ORDER BY name;
SELECT * FROM kestrel.candidates('numbered', 'Smith John');
SELECT kestrel.drop_list('people');
DROP TABLE people, many;
DROP EXTENSION kestrel;
