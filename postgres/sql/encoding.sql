-- Names longer than a list keeps are cut at a character boundary, so that
-- every candidate is valid text of the database's encoding.
CREATE EXTENSION kestrel;
-- The names and ids a list keeps, in the order of its positions.
CREATE FUNCTION pg_temp.kept(list text, OUT names text[], OUT ids bigint[]) LANGUAGE sql AS $$
    SELECT array_agg(u.n ORDER BY c.chunk, u.o), array_agg(u.i ORDER BY c.chunk, u.o)
    FROM kestrel.list_names c, unnest(c.names, c.ids) WITH ORDINALITY u(n, i, o)
    WHERE c.list = $1
$$;
SELECT getdatabaseencoding();

CREATE TABLE long_names (id int, name text);
INSERT INTO long_names VALUES
    (1, repeat('a', 254) || 'é' || 'b'),            -- é would straddle the cut: left out
    (2, repeat('b', 253) || 'é' || 'b'),            -- é ends at the cut: kept
    (3, repeat(' ', 10) || repeat('ü', 200)),       -- cut first, then trimmed
    (4, repeat('😀', 64)),                          -- four-byte characters
    (5, 'Müller Hans');
SELECT kestrel.create_list('long', 'SELECT name, id FROM long_names ORDER BY id');
SELECT id, octet_length(n) AS bytes, length(n) AS characters, right(n, 3) AS ending
FROM pg_temp.kept('long') k, unnest(k.names, k.ids) u(n, id);

-- The kept names are what is matched and returned.
SELECT q, m.certainty, m.ids, octet_length(m.candidates[1]) AS bytes
FROM (VALUES ('a254', repeat('a', 254)), ('b253é', repeat('b', 253) || 'é'),
             ('ü122', repeat('ü', 122)), ('😀63', repeat('😀', 63)), ('full 😀64', repeat('😀', 64)),
             ('Müller', 'Müller Hans'), ('Muller', 'Muller Hans')) v(q, query),
     LATERAL kestrel.match('long', query) m;

-- In a single-byte encoding the cut is the library's own: 255 bytes.
\set regression_db :DBNAME
CREATE DATABASE kestrel_latin1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;
\c kestrel_latin1
SET client_encoding = 'UTF8';
CREATE EXTENSION kestrel;
-- The names and ids a list keeps, in the order of its positions.
CREATE FUNCTION pg_temp.kept(list text, OUT names text[], OUT ids bigint[]) LANGUAGE sql AS $$
    SELECT array_agg(u.n ORDER BY c.chunk, u.o), array_agg(u.i ORDER BY c.chunk, u.o)
    FROM kestrel.list_names c, unnest(c.names, c.ids) WITH ORDINALITY u(n, i, o)
    WHERE c.list = $1
$$;
SELECT kestrel.create_list('latin1', $$SELECT repeat('é', 300) UNION ALL SELECT 'Müller Hans'$$);
SELECT octet_length(n) AS bytes, length(n) AS characters
FROM pg_temp.kept('latin1') k, unnest(k.names) n;
SELECT certainty, candidates FROM kestrel.match('latin1', 'MüLLER HANS');
\c :regression_db
DROP DATABASE kestrel_latin1;

DROP TABLE long_names;
DROP EXTENSION kestrel;
