-- kestrel.explain, compared with the library's own explanations: the
-- explained table holds what KestrelExplain and KestrelExplainText answer
-- for the same names, queries and entries (a candidate and entries that
-- were not proposed, of each outcome).
CREATE EXTENSION kestrel;

CREATE TABLE fixture (id bigint, name text);
COPY fixture FROM stdin;
101	Smith John
102	Smith John
103	Smyth Jon
104	Smith Joan
105	Smith Johanna Marie
106	Jones Mary Ann
107	Jones Mary
108	
109	  Johnson   Peter  
110	de la Cruz Maria
111	De la Cruz Mario
112	van der Berg Pieter
113	Vandenberg Piet
114	Müller Hans
115	Mueller Hans Peter
116	    
117	O'Brien Sean
118	Obrien Shaun
119	Nguyen Van Minh
120	Nguyen Minh
121	García López José
122	Garcia Lopez Jose
123	Lee Kim
124	Kim Lee
125	Abercrombie Fitzwilliam Reginald
126	Ng
127	Smith J.
128	\N
\.
SELECT kestrel.create_list('fixture', 'SELECT name, id FROM fixture ORDER BY id');

CREATE TABLE explained (query text, id bigint, rank int, outcome text, certainty smallint,
    best_score smallint, second_score smallint, score smallint, word_rule text,
    word_points smallint, similarity smallint, matched_chars smallint, longest_run smallint,
    first_letter_bonus smallint, prefix_bonus smallint, second_word_bonus smallint,
    length_penalty smallint, text text);
COPY explained FROM stdin;
mary jones	107	1	ranked	1	327	317	327	first_differs	35	292	9	8	0	0	16	0	Entry: Jones Mary\nKey: JONES MARY\nAnswer: ranked by word points plus similarity (certainty 1)\nWord points: 35 (15 + 20): the key holds the query's first word as typed, in three words or fewer, but its first word differs\nSimilarity: 292\n  query characters found in the key: 9, 4 points each: 36\n  hits that continue a run, 6 x the run each (the longest run 8): 240\n  the first letters differ: 0\n  the key's first 8 characters, "JONES MA": neither at the query's start nor just after a blank: 0\n  the key's second word, up to 8 characters, "MARY": at the query's start: 2 x 8 = 16\n  no length penalty: the key has 18 characters or fewer\nScore: 35 + 292 = 327\nRank: 1 of 25, proposed as candidate 1\nCertainty: best 327, second 317: 100 x best >= 101 x second gives 1\n
mary jones	121	12	ranked	1	327	317	70	head_absent	0	70	7	3	0	0	0	24	Entry: García López José\nKey: GARCíA LóPEZ JOSé\nAnswer: ranked by word points plus similarity (certainty 1)\nWord points: 0: the query's first word as typed (up to its first blank) is not in the key\nSimilarity: 70\n  query characters found in the key: 7, 4 points each: 28\n  hits that continue a run, 6 x the run each (the longest run 3): 66\n  the first letters differ: 0\n  the key's first 3 characters, "GAR": neither at the query's start nor just after a blank: 0\n  the key's second word, up to 3 characters, "Ló": neither at the query's start nor just after a blank: 0\n  length penalty: 24, the query has 7 characters or more and the key 19 or 20\nScore: 0 + 70 = 70\nRank: 12 of 25, not proposed: the list proposes the first 5 with a score above 0\nCertainty: best 327, second 317: 100 x best >= 101 x second gives 1\n
smith jhon	104	1	words	0	610	610	610	second_differs	610	0	0	0	0	0	0	0	Entry: Smith Joan\nKey: SMITH JOAN\nAnswer: the word pass decided, as its best score, 610, is above 400 (certainty 0)\nWord points: 610: the first words are equal, the second words differ:\n  15 + 20: the key holds the query's first word as typed, in three words or fewer\n  + 175: the first word is no particle\n  + 400: the second words agree letter for letter in two places or more, all but two at most\n  + 0: no third word bonus (one of them has none, or they begin with other letters)\nSimilarity: not computed, the word pass decided\nScore: 610, the word points alone\nRank: 1 of 25, proposed as candidate 1\nCertainty: best 610, second 610: 100 x best < 101 x second gives 0\n
smith jhon	107	19	words	0	610	610	0	head_absent	0	0	0	0	0	0	0	0	Entry: Jones Mary\nKey: JONES MARY\nAnswer: the word pass decided, as its best score, 610, is above 400 (certainty 0)\nWord points: 0: the query's first word as typed (up to its first blank) is not in the key\nSimilarity: not computed, the word pass decided\nScore: 0, the word points alone\nRank: 19 of 25, not proposed: a score of 0 or less never is\nCertainty: best 610, second 610: 100 x best < 101 x second gives 0\n
Smith John	101	1	exact	10	0	0	0	not_run	0	0	0	0	0	0	0	0	Entry: Smith John\nKey: SMITH JOHN\nAnswer: exact: this entry's key equals the query (certainty 10)\nWord pass: not run, the match is exact\nSimilarity: not computed, the match is exact\nRank: 1, the only candidate\nCertainty: 10, the match is exact\n
Smith John	102	0	exact	10	0	0	0	not_run	0	0	0	0	0	0	0	0	Entry: Smith John\nKey: SMITH JOHN\nAnswer: exact: the first entry whose key equals the query is the answer, and it is not this one (certainty 10)\nWord pass: not run, the match is exact\nSimilarity: not computed, the match is exact\nRank: none, nothing was scored\nCertainty: 10, the match is exact\n
Zzyzx Quentin	125	12	ranked	0	88	88	40	head_absent	0	40	8	3	0	0	0	46	Entry: Abercrombie Fitzwilliam Reginald\nKey: ABERCROMBIE FITZWILLIAM REGINALD\nAnswer: ranked by word points plus similarity (certainty 0)\nWord points: 0: the query's first word as typed (up to its first blank) is not in the key\nSimilarity: 40\n  query characters found in the key: 8, 4 points each: 32\n  hits that continue a run, 6 x the run each (the longest run 3): 54\n  the first letters differ: 0\n  the key's first 3 characters, "ABE": neither at the query's start nor just after a blank: 0\n  the key's second word, up to 3 characters, "FIT": neither at the query's start nor just after a blank: 0\n  length penalty: 46, the query has 7 characters or more and the key more than 20\nScore: 0 + 40 = 40\nRank: 12 of 25, not proposed: the list proposes the first 5 with a score above 0\nCertainty: best 88, second 88: 100 x best < 101 x second gives 0\n
Lee	123	1	ranked	7	316	89	316	second_differs	210	106	3	3	40	18	0	0	Entry: Lee Kim\nKey: LEE KIM\nAnswer: ranked by word points plus similarity (certainty 7)\nWord points: 210: the first words are equal, the second words differ:\n  15 + 20: the key holds the query's first word as typed, in three words or fewer\n  + 175: the first word is no particle\n  + 0: the second words agree letter for letter in too few places\n  + 0: no third word bonus (one of them has none, or they begin with other letters)\nSimilarity: 106\n  query characters found in the key: 3, 4 points each: 12\n  hits that continue a run, 6 x the run each (the longest run 3): 36\n  the first letters agree: 40\n  the key's first 3 characters, "LEE": at the query's start: 6 x 3 = 18\n  the key's second word, up to 3 characters, "KIM": neither at the query's start nor just after a blank: 0\n  no length penalty: the key has 18 characters or fewer\nScore: 210 + 106 = 316\nRank: 1 of 25, proposed as candidate 1\nCertainty: best 316, second 89: 5 x best >= 16 x second gives 7\n
Lee	126	20	ranked	7	316	89	0	head_absent	0	0	0	0	0	0	0	0	Entry: Ng\nKey: NG\nAnswer: ranked by word points plus similarity (certainty 7)\nWord points: 0: the query's first word as typed (up to its first blank) is not in the key\nSimilarity: 0\n  query characters found in the key: 0, 4 points each: 0\n  hits that continue a run, 6 x the run each (the longest run 0): 0\n  no first-letter or prefix bonus: the longest run, 0, is below 3\n  no length penalty: the key has 18 characters or fewer\nScore: 0 + 0 = 0\nRank: 20 of 25, not proposed: a score of 0 or less never is\nCertainty: best 316, second 89: 5 x best >= 16 x second gives 7\n
vanderberg pieter	113	1	ranked	2	860	630	860	head_absent	0	860	16	14	40	0	42	0	Entry: Vandenberg Piet\nKey: VANDENBERG PIET\nAnswer: ranked by word points plus similarity (certainty 2)\nWord points: 0: the query's first word as typed (up to its first blank) is not in the key\nSimilarity: 860\n  query characters found in the key: 16, 4 points each: 64\n  hits that continue a run, 6 x the run each (the longest run 14): 714\n  the first letters agree: 40\n  the key's first 14 characters, "VANDENBERG PIE": neither at the query's start nor just after a blank: 0\n  the key's second word, up to 14 characters, "PIET": just after a blank of the query: 3 x 14 = 42\n  no length penalty: the key has 18 characters or fewer\nScore: 0 + 860 = 860\nRank: 1 of 25, proposed as candidate 1\nCertainty: best 860, second 630: 5 x best >= 6 x second gives 2\n
Jones Mary Anne	107	2	words	0	735	735	735	second_equal	735	0	0	0	0	0	0	0	Entry: Jones Mary\nKey: JONES MARY\nAnswer: the word pass decided, as its best score, 735, is above 400 (certainty 0)\nWord points: 735 (35 + 700): the first and second words are equal, the third words differ\nSimilarity: not computed, the word pass decided\nScore: 735, the word points alone\nRank: 2 of 25, proposed as candidate 2\nCertainty: best 735, second 735: 100 x best < 101 x second gives 0\n
\.

-- Every field and the text, as the library answers them.
CREATE VIEW got AS
    SELECT x.query, e.* FROM explained x, LATERAL kestrel.explain('fixture', x.query, x.id) e;
SELECT 'missing' AS side, * FROM (TABLE explained EXCEPT TABLE got) m
UNION ALL
SELECT 'unexpected', * FROM (TABLE got EXCEPT TABLE explained) u
ORDER BY 2, 3, 1;
SELECT query, id, rank, outcome, certainty, score, word_rule, word_points, similarity
FROM got ORDER BY query, rank;
SELECT text FROM kestrel.explain('fixture', 'mary jones', 121);

-- A candidate's rank and certainty are those kestrel.candidates gives it.
SELECT count(*) AS candidates,
       count(*) FILTER (WHERE e.rank <> c.rank OR e.certainty <> c.certainty
                        OR (e.score <= 0 AND e.outcome <> 'exact')) AS differing
FROM (VALUES ('smith jhon'), ('John Smith'), ('Cruz Maria'), ('Muller Hans'), ('Obrian Sean'),
             ('minh nguyen'), ('Garcia Lopez José'), ('Abercrombie F R'), ('Smith Johanna'),
             ('Kim Lee')) v(q),
    LATERAL kestrel.candidates('fixture', q) c,
    LATERAL kestrel.explain('fixture', q, c.id) e;

-- The text quotes the first bytes of a key; a cut inside a multi-byte
-- character shows its bytes as '?', so the text stays valid UTF-8.
SELECT substring(text FROM 'the key''s first[^\n]*') AS prefix
FROM kestrel.explain('fixture', 'Garcá', 121);

-- A blank query explains the answer it gets: no candidate, nothing ranked.
-- A null argument answers null (the function is strict).
SELECT kind, e.id, e.rank, e.outcome, e.certainty, e.score, e.word_rule, e.similarity
FROM (VALUES ('empty', ''), ('spaces', '   '), ('256 spaces first', repeat(' ', 256) || 'Smith John'),
             ('null', NULL)) v(kind, q),
    LATERAL kestrel.explain('fixture', q, 101) e;
SELECT text FROM kestrel.explain('fixture', '', 104);
SELECT kestrel.explain('fixture', 'Smith John', NULL) IS NULL AS "null id",
       kestrel.explain(NULL, 'Smith John', 101) IS NULL AS "null list";

-- An id names the first entry that has it (an id of no entry is an error,
-- in errors.sql).
SELECT kestrel.create_list('same ids', $$SELECT name, 7 FROM (VALUES ('Smith John'), ('Smyth Jon')) v(name)$$);
SELECT rank, outcome, substring(text FROM '^[^\n]*') AS entry
FROM kestrel.explain('same ids', 'Smyth Jon', 7);

DROP VIEW got;
DROP TABLE fixture, explained;
DROP EXTENSION kestrel;
