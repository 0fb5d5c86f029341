-- Answers of kestrel.match and kestrel.candidates, compared with the
-- library's own: the answers table holds what the batch command
-- (`kestrel match`, the list API's KestrelMatch) writes for the same names
-- and queries, each candidate at its position among the names the list keeps.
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
CREATE TABLE queries (line int, query text);
COPY queries FROM stdin;
1	Smith John
2	SMITH JOHN
3	smith  john
4	 Smith John
5	smith jhon
6	John Smith
7	smyth jon
8	Smith J
9	Smith J.
10	mary jones
11	Jones Mary Anne
12	Cruz Maria
13	van der berg pieter
14	vanderberg pieter
15	Muller Hans
16	Müller Hans
17	Obrian Sean
18	minh nguyen
19	Garcia Lopez José
20	Kim Lee
21	Lee
22	Ng
23	Zzyzx Quentin
24	Abercrombie F R
25	Johnson Peter
26	Smith Johanna
\.
CREATE TABLE answers (line int, query text, certainty smallint, rank int, position int, candidate text);
COPY answers FROM stdin;
1	Smith John	10	1	1	Smith John
2	SMITH JOHN	10	1	1	Smith John
3	smith  john	0	1	2	Smith John
3	smith  john	0	2	1	Smith John
3	smith  john	0	3	4	Smith Joan
3	smith  john	0	4	5	Smith Johanna Marie
3	smith  john	0	5	25	Smith J.
4	 Smith John	0	1	2	Smith John
4	 Smith John	0	2	1	Smith John
4	 Smith John	0	3	4	Smith Joan
4	 Smith John	0	4	5	Smith Johanna Marie
4	 Smith John	0	5	25	Smith J.
5	smith jhon	0	1	4	Smith Joan
5	smith jhon	0	2	2	Smith John
5	smith jhon	0	3	1	Smith John
5	smith jhon	0	4	25	Smith J.
5	smith jhon	0	5	5	Smith Johanna Marie
6	John Smith	0	1	2	Smith John
6	John Smith	0	2	1	Smith John
6	John Smith	0	3	8	Johnson   Peter
6	John Smith	0	4	5	Smith Johanna Marie
6	John Smith	0	5	4	Smith Joan
7	smyth jon	10	1	3	Smyth Jon
8	Smith J	0	1	4	Smith Joan
8	Smith J	0	2	5	Smith Johanna Marie
8	Smith J	0	3	2	Smith John
8	Smith J	0	4	25	Smith J.
8	Smith J	0	5	1	Smith John
9	Smith J.	10	1	25	Smith J.
10	mary jones	1	1	7	Jones Mary
10	mary jones	1	2	6	Jones Mary Ann
10	mary jones	1	3	3	Smyth Jon
10	mary jones	1	4	10	De la Cruz Mario
10	mary jones	1	5	5	Smith Johanna Marie
11	Jones Mary Anne	0	1	6	Jones Mary Ann
11	Jones Mary Anne	0	2	7	Jones Mary
12	Cruz Maria	1	1	9	de la Cruz Maria
12	Cruz Maria	1	2	10	De la Cruz Mario
12	Cruz Maria	1	3	6	Jones Mary Ann
12	Cruz Maria	1	4	7	Jones Mary
12	Cruz Maria	1	5	20	Garcia Lopez Jose
13	van der berg pieter	10	1	11	van der Berg Pieter
14	vanderberg pieter	2	1	12	Vandenberg Piet
14	vanderberg pieter	2	2	11	van der Berg Pieter
14	vanderberg pieter	2	3	23	Abercrombie Fitzwilliam Reginald
14	vanderberg pieter	2	4	13	Müller Hans
14	vanderberg pieter	2	5	15	O'Brien Sean
15	Muller Hans	1	1	13	Müller Hans
15	Muller Hans	1	2	14	Mueller Hans Peter
15	Muller Hans	1	3	6	Jones Mary Ann
15	Muller Hans	1	4	16	Obrien Shaun
15	Muller Hans	1	5	11	van der Berg Pieter
16	Müller Hans	10	1	13	Müller Hans
17	Obrian Sean	2	1	15	O'Brien Sean
17	Obrian Sean	2	2	16	Obrien Shaun
17	Obrian Sean	2	3	14	Mueller Hans Peter
17	Obrian Sean	2	4	5	Smith Johanna Marie
17	Obrian Sean	2	5	23	Abercrombie Fitzwilliam Reginald
18	minh nguyen	1	1	18	Nguyen Minh
18	minh nguyen	1	2	17	Nguyen Van Minh
18	minh nguyen	1	3	16	Obrien Shaun
18	minh nguyen	1	4	4	Smith Joan
18	minh nguyen	1	5	2	Smith John
19	Garcia Lopez José	9	1	20	Garcia Lopez Jose
20	Kim Lee	10	1	22	Kim Lee
21	Lee	7	1	21	Lee Kim
21	Lee	7	2	22	Kim Lee
21	Lee	7	3	14	Mueller Hans Peter
21	Lee	7	4	13	Müller Hans
21	Lee	7	5	20	Garcia Lopez Jose
22	Ng	10	1	24	Ng
23	Zzyzx Quentin	0	1	18	Nguyen Minh
23	Zzyzx Quentin	0	2	17	Nguyen Van Minh
23	Zzyzx Quentin	0	3	14	Mueller Hans Peter
23	Zzyzx Quentin	0	4	12	Vandenberg Piet
23	Zzyzx Quentin	0	5	15	O'Brien Sean
24	Abercrombie F R	9	1	23	Abercrombie Fitzwilliam Reginald
25	Johnson Peter	10	1	8	Johnson   Peter
26	Smith Johanna	7	1	5	Smith Johanna Marie
26	Smith Johanna	7	2	4	Smith Joan
26	Smith Johanna	7	3	1	Smith John
26	Smith Johanna	7	4	2	Smith John
26	Smith Johanna	7	5	25	Smith J.
\.

SELECT kestrel.create_list('fixture', 'SELECT name, id FROM fixture ORDER BY id');

-- Every candidate of every query, with its id, rank and certainty.
CREATE VIEW expected AS
    WITH kept AS (SELECT id, row_number() OVER (ORDER BY id) AS position
                  FROM fixture WHERE btrim(name, ' ') <> '')
    SELECT a.line, a.rank, k.id, a.candidate, a.certainty
    FROM answers a JOIN kept k USING (position);
CREATE VIEW got AS
    SELECT q.line, c.rank, c.id, c.candidate, c.certainty
    FROM queries q, LATERAL kestrel.candidates('fixture', q.query) c;
SELECT (SELECT count(*) FROM expected) AS expected, (SELECT count(*) FROM got) AS got;
SELECT 'missing' AS side, * FROM (TABLE expected EXCEPT TABLE got) m
UNION ALL
SELECT 'unexpected', * FROM (TABLE got EXCEPT TABLE expected) u
ORDER BY 2, 3, 1;

-- match() answers the same candidates in the same order; exact is certainty 10.
SELECT q.line, q.query, m.*
FROM queries q, LATERAL kestrel.match('fixture', q.query) m,
    LATERAL (SELECT coalesce(array_agg(candidate ORDER BY rank), '{}') AS candidates,
                    coalesce(array_agg(id ORDER BY rank), '{}') AS ids
             FROM kestrel.candidates('fixture', q.query)) c
WHERE m.candidates <> c.candidates OR m.ids <> c.ids OR m.exact <> (m.certainty = 10)
   OR m.certainty <> coalesce((SELECT max(certainty) FROM answers a WHERE a.line = q.line), 0);
SELECT q.query, m.* FROM queries q, LATERAL kestrel.match('fixture', q.query) m
WHERE q.line IN (1, 3, 9, 11, 21, 23) ORDER BY q.line;

-- A query with nothing to match answers certainty 0 and no candidates; a
-- null query answers null (the functions are strict), and so does a null list.
SELECT kind, m.* FROM
    (VALUES ('empty', ''), ('spaces', '   '), ('256 spaces first', repeat(' ', 256) || 'Smith John'),
            ('null', NULL)) v(kind, q),
    LATERAL kestrel.match('fixture', q) m;
SELECT count(*) FROM kestrel.candidates('fixture', '   ');
SELECT count(*) FROM kestrel.candidates('fixture', NULL);
SELECT kestrel.match(NULL, 'Smith John') IS NULL AS "null list";

-- A join over a column with blank and null rows answers every other row.
SELECT q, c.rank, c.id, c.candidate
FROM (VALUES ('Kim Lee'), (''), (NULL), ('Smith J.')) v(q)
LEFT JOIN LATERAL kestrel.candidates('fixture', q) c ON true
ORDER BY q NULLS FIRST, c.rank;

DROP VIEW got, expected;
DROP TABLE fixture, queries, answers;
DROP EXTENSION kestrel;
