-- kestrel: personal-name matching against reference lists kept in the
-- database.  A list is defined by a query (its source); its definition is a
-- row of kestrel.lists, the names it returned rows of kestrel.list_names,
-- and the server keeps one match list of each version, in a file that every
-- backend maps.

\echo Use "CREATE EXTENSION kestrel" to load this file. \quit

-- Anyone may call the functions; who may read or write the definitions is
-- a matter of the privileges on kestrel.lists (its owner's alone at first).
GRANT USAGE ON SCHEMA kestrel TO PUBLIC;

-- Every write of a definition takes a new version, so that a backend can tell
-- the list it has built from the one a statement sees.  The trigger below
-- numbers the rows, whoever writes them and however.
CREATE SEQUENCE kestrel.list_version;

-- search_path holds the schemas the creating session's search_path named
-- (current_schemas(false), its temporary schema left out): the source runs
-- under them, with pg_temp last, at its creation and at every refresh.
-- name_count is the names of the list, for the planner and as a check.
CREATE TABLE kestrel.lists (
    name text COLLATE "C" PRIMARY KEY,
    source text NOT NULL,
    max_choices integer NOT NULL,
    version bigint NOT NULL,
    search_path text[] NOT NULL,
    name_count integer NOT NULL CHECK (name_count >= 0)
);

-- The names of a list, in the order of its positions: chunk 0 holds the
-- first some 10000, chunk 1 the next, and so on.  The functions write these
-- rows as the table's owner; no one else needs a privilege on it.
CREATE TABLE kestrel.list_names (
    list text COLLATE "C" REFERENCES kestrel.lists (name) ON UPDATE CASCADE ON DELETE CASCADE,
    chunk integer,
    names text[] NOT NULL,
    ids bigint[] NOT NULL,
    PRIMARY KEY (list, chunk),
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
    'definitions of the match lists: the source query and what it is run under';
COMMENT ON TABLE kestrel.list_names IS
    'the names and ids the source of each match list returned, in chunks of some 10000';

-- The definitions are data of the database's own: pg_dump keeps them.
SELECT pg_catalog.pg_extension_config_dump('kestrel.lists', '');
SELECT pg_catalog.pg_extension_config_dump('kestrel.list_names', '');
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

CREATE FUNCTION kestrel.create_list(name text, source text, max_choices integer DEFAULT 5,
                                    replace boolean DEFAULT false)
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
-- cost declared is that of one match against a list of 16000 names, a few
-- tens of microseconds; list_cost gives the planner that of the list a
-- call names, in proportion to its names.  candidates() gives at most
-- max_choices rows, four on average of typed queries with the default of
-- 5.  An explanation ranks every entry of the list, a few times the work of
-- a match.

CREATE FUNCTION kestrel.list_cost(internal)
RETURNS internal
AS 'MODULE_PATHNAME', 'kestrel_list_cost'
LANGUAGE C STRICT STABLE PARALLEL SAFE;

CREATE FUNCTION kestrel.match(list text, query text)
RETURNS kestrel.match_result
AS 'MODULE_PATHNAME', 'kestrel_match'
LANGUAGE C STRICT STABLE PARALLEL SAFE COST 1000
SUPPORT kestrel.list_cost;

CREATE FUNCTION kestrel.candidates(list text, query text)
RETURNS TABLE (rank integer, id bigint, candidate text, certainty smallint)
AS 'MODULE_PATHNAME', 'kestrel_candidates'
LANGUAGE C STRICT STABLE PARALLEL SAFE COST 1000 ROWS 4
SUPPORT kestrel.list_cost;

CREATE FUNCTION kestrel.explain(list text, query text, id bigint)
RETURNS kestrel.explanation
AS 'MODULE_PATHNAME', 'kestrel_explain'
LANGUAGE C STRICT STABLE PARALLEL SAFE COST 5000
SUPPORT kestrel.list_cost;

COMMENT ON FUNCTION kestrel.create_list(text, text, integer, boolean) IS
    'defines a list by a query whose first column is the names, its optional second their ids, or replaces one (replace => true); answers the names it holds';
COMMENT ON FUNCTION kestrel.refresh_list(text) IS
    'runs a list''s source again; answers the names it holds';
COMMENT ON FUNCTION kestrel.drop_list(text) IS 'removes a list';
COMMENT ON FUNCTION kestrel.match(text, text) IS
    'matches a name against a list: certainty 0 to 10, whether it is an exact match, the candidates and their ids, best first';
COMMENT ON FUNCTION kestrel.candidates(text, text) IS
    'matches a name against a list: one row per candidate, best first';
COMMENT ON FUNCTION kestrel.list_cost(internal) IS
    'the planner''s cost of a match, candidates or explain call on the list it names';
COMMENT ON FUNCTION kestrel.explain(text, text, bigint) IS
    'explains how a match of a name reached the score and rank of the list''s first entry of that id, proposed or not';
