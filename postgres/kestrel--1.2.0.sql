-- kestrel: personal-name matching against reference lists kept in the
-- database.  A list is defined by a query (its source); the names it
-- returned are kept in kestrel.lists, and every backend builds its own
-- match list from them on first use.

\echo Use "CREATE EXTENSION kestrel" to load this file. \quit

-- Anyone may call the functions; who may read or write the definitions is
-- a matter of the privileges on kestrel.lists (its owner's alone at first).
GRANT USAGE ON SCHEMA kestrel TO PUBLIC;

-- Every write of a definition takes a new version, so that a backend can tell
-- the list it has built from the one a statement sees.  The trigger below
-- numbers the rows, whoever writes them and however.
CREATE SEQUENCE kestrel.list_version;

CREATE TABLE kestrel.lists (
    name text COLLATE "C" PRIMARY KEY,
    source text NOT NULL,
    max_choices integer NOT NULL,
    version bigint NOT NULL,
    names text[] NOT NULL,
    ids bigint[] NOT NULL,
    CHECK (array_ndims(names) = 1 AND array_ndims(ids) = 1
           AND cardinality(names) = cardinality(ids))
);

CREATE FUNCTION kestrel.number_definition() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    NEW.version := nextval('kestrel.list_version'::regclass);
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION kestrel.number_definition() FROM PUBLIC;
CREATE TRIGGER number_definition BEFORE INSERT OR UPDATE ON kestrel.lists
    FOR EACH ROW EXECUTE FUNCTION kestrel.number_definition();

COMMENT ON TABLE kestrel.lists IS
    'definitions of the match lists: the source query and the names and ids it returned';

-- The definitions are data of the database's own: pg_dump keeps them.
SELECT pg_catalog.pg_extension_config_dump('kestrel.lists', '');
SELECT pg_catalog.pg_extension_config_dump('kestrel.list_version', '');

CREATE TYPE kestrel.match_result AS (
    certainty smallint,
    exact boolean,
    candidates text[],
    ids bigint[]
);

-- An explanation of one entry for one query: the query's answer (outcome,
-- certainty and the two scores it was graded from), the entry's place in the
-- whole ranking, the word pass's rule and points, the similarity score and
-- its parts, and all of it in English.
CREATE TYPE kestrel.explanation AS (
    id bigint,
    rank integer,
    outcome text,
    certainty smallint,
    best_score smallint,
    second_score smallint,
    score smallint,
    word_rule text,
    word_points smallint,
    similarity smallint,
    matched_chars smallint,
    longest_run smallint,
    first_letter_bonus smallint,
    prefix_bonus smallint,
    second_word_bonus smallint,
    length_penalty smallint,
    text text
);

-- Definitions: these run a query and write kestrel.lists.

CREATE FUNCTION kestrel.create_list(name text, source text, max_choices integer DEFAULT 5)
RETURNS integer
AS 'MODULE_PATHNAME', 'kestrel_create_list'
LANGUAGE C STRICT VOLATILE PARALLEL UNSAFE COST 100000;

CREATE FUNCTION kestrel.refresh_list(name text)
RETURNS integer
AS 'MODULE_PATHNAME', 'kestrel_refresh_list'
LANGUAGE C STRICT VOLATILE PARALLEL UNSAFE COST 100000;

CREATE FUNCTION kestrel.drop_list(name text)
RETURNS void
AS 'MODULE_PATHNAME', 'kestrel_drop_list'
LANGUAGE C STRICT VOLATILE PARALLEL UNSAFE;

-- Matching: these read a list as the statement's snapshot shows it.  The
-- cost is that of one match against a list of some thousands of names, a
-- few tens of microseconds; candidates() gives at most max_choices rows,
-- four on average of typed queries with the default of 5.  An explanation
-- ranks every entry of the list, a few times the work of a match.

CREATE FUNCTION kestrel.match(list text, query text)
RETURNS kestrel.match_result
AS 'MODULE_PATHNAME', 'kestrel_match'
LANGUAGE C STRICT STABLE PARALLEL SAFE COST 1000;

CREATE FUNCTION kestrel.candidates(list text, query text)
RETURNS TABLE (rank integer, id bigint, candidate text, certainty smallint)
AS 'MODULE_PATHNAME', 'kestrel_candidates'
LANGUAGE C STRICT STABLE PARALLEL SAFE COST 1000 ROWS 4;

CREATE FUNCTION kestrel.explain(list text, query text, id bigint)
RETURNS kestrel.explanation
AS 'MODULE_PATHNAME', 'kestrel_explain'
LANGUAGE C STRICT STABLE PARALLEL SAFE COST 5000;

COMMENT ON FUNCTION kestrel.create_list(text, text, integer) IS
    'defines a list by a query whose first column is the names, its optional second their ids; answers the names it holds';
COMMENT ON FUNCTION kestrel.refresh_list(text) IS
    'runs a list''s source again; answers the names it holds';
COMMENT ON FUNCTION kestrel.drop_list(text) IS 'removes a list';
COMMENT ON FUNCTION kestrel.match(text, text) IS
    'matches a name against a list: certainty 0 to 10, whether it is an exact match, the candidates and their ids, best first';
COMMENT ON FUNCTION kestrel.candidates(text, text) IS
    'matches a name against a list: one row per candidate, best first';
COMMENT ON FUNCTION kestrel.explain(text, text, bigint) IS
    'explains how a match of a name reached the score and rank of the list''s first entry of that id, proposed or not';
