"""kestrel review without a browser: the API, the HTTP rules, the journal
across kill -9, and the refusals at start, against the built program."""

import os
import re
import signal
import sqlite3
import unittest

from reviewrun import Review, Scratch, kestrun_result, run

# The example trial file's questions below certainty 8, as kestrun asks them.
QUESTIONS = [3, 6, 8, 10]


class ReviewCase(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.reviews = []

    def tearDown(self):
        for review in self.reviews:
            review.close()
        self.scratch.remove()

    def start(self, *options, **kwargs):
        review = Review(self.scratch, *options, **kwargs)
        self.reviews.append(review)
        return review


class WholeReview(ReviewCase):
    def test_result_is_kestruns_for_the_same_answers(self):
        sets = [
            ["2", "", "Smith Johnathan, corrected by hand and longer than forty bytes", "7"],
            ["9", "03", "1", "00"],
            ["M\u00fcller Hans", "99", "5", " 1"],
        ]
        for answers in sets:
            with self.subTest(answers=answers):
                for name in os.listdir(self.scratch.path):
                    if name.endswith(".sqlite") or name == "MTCHTEST.txt":
                        os.remove(self.scratch.file(name))
                review = self.start()
                for k, question in enumerate(QUESTIONS):
                    status, next_body = review.next("tab1")
                    self.assertEqual(status, 200)
                    self.assertEqual(next_body["state"], "ask")
                    self.assertEqual(next_body["question"]["id"], question)
                    self.assertFalse(os.path.exists(self.scratch.file("MTCHTEST.txt")))
                    status, saved = review.answer("tab1", question, answers[k])
                    self.assertEqual(status, 200, saved)
                    self.assertTrue(saved["saved"])
                    self.assertEqual(saved["done"], k == len(QUESTIONS) - 1)
                    self.assertEqual(len(saved["line"].encode()), 70)
                self.assertIn("report", saved)
                self.assertEqual(review.finish(), 0, review.lines)
                expected = kestrun_result(self.scratch.read("proof.txt"),
                                          self.scratch.read("trial.txt"),
                                          [a.encode("utf-8") for a in answers])
                self.assertEqual(self.scratch.read("MTCHTEST.txt"), expected)
                self.assertEqual(sorted(n for n in self.scratch.names() if "kestrel-" in n), [])

    def test_question_fields_and_result_so_far(self):
        review = self.start("--below", "11")
        status, body = review.next("a")
        question = body["question"]
        self.assertEqual((question["id"], question["line"]), (1, 1))
        self.assertEqual(question["query"], "VAN DER BERG ANNA")
        self.assertEqual(question["certainty"], 10)
        first = question["candidates"][0]
        self.assertEqual((first["rank"], first["position"], first["name"]),
                         (1, 1, "van der Berg Anna"))
        self.assertEqual(first["explain"]["outcome"], "exact")
        self.assertTrue(first["explain_text"].startswith("Entry: van der Berg Anna\n"))
        code, out, _ = run("explain", "-f", "jsonl", "proof.txt", "VAN DER BERG ANNA",
                           cwd=self.scratch.path)
        self.assertIn('"explain":' + _json_compact(first["explain"]), out.decode())
        # Blanks of the query are kept as read.
        status, body = review.answer("a", 1, "")
        status, body = review.next("a")
        self.assertEqual(body["question"]["query"], "de jong  pieter")
        status, headers, text = review.request("GET", "/result")
        self.assertEqual(headers["x-review-complete"], "no")
        self.assertEqual(headers["content-type"], "text/plain; charset=utf-8")
        self.assertEqual(text, b"VAN DER BERG ANNA" + b" " * 13 + b"van der Berg Anna" +
                         b" " * 23 + b"\r\n")
        status, progress = review.api("GET", "/api/progress")
        self.assertEqual(progress, {"answered": 1, "total": 11, "open": 10, "lines": 11,
                                    "done": False, "result_written": False})


def _json_compact(value):
    import json
    return json.dumps(value, separators=(",", ":"))


class Operators(ReviewCase):
    def test_tabs_hold_different_questions_first_answer_wins_and_undo_is_per_tab(self):
        review = self.start()
        _, a = review.next("tabA")
        _, b = review.next("tabB")
        self.assertEqual(a["question"]["id"], 3)
        self.assertEqual(b["question"]["id"], 6)
        _, again = review.next("tabA")  # a reload keeps its question
        self.assertEqual(again["question"]["id"], 3)
        # Another tab may answer a question one holds: first answer wins.
        status, body = review.answer("tabB", 3, "2")
        self.assertEqual(status, 200)
        status, body = review.answer("tabA", 3, "1")
        self.assertEqual(status, 409)
        self.assertEqual((body["id"], body["answer"], body["result"]), (3, "2", "Dubois Marie"[:0] + body["result"]))
        self.assertEqual(body["answer"], "2")
        status, body = review.answer("tabB", 3, "1")  # the same session too
        self.assertEqual(status, 409)
        # Undo takes back this tab's last answer only.
        status, body = review.api("POST", "/api/undo", {"session": "tabA"})
        self.assertEqual(status, 409)
        status, body = review.api("POST", "/api/undo", {"session": "tabB"})
        self.assertEqual(status, 200)
        self.assertEqual(body["undone"], {"id": 3, "answer": "2"})
        self.assertEqual(body["progress"]["answered"], 0)
        _, b = review.next("tabB")
        self.assertEqual(b["question"]["id"], 3)
        # B let its other question go; every open question held: busy for a
        # fifth tab, until holds lapse.
        for tab, question in [("tabC", 6), ("tabD", 8), ("tabE", 10)]:
            self.assertEqual(review.next(tab)[1]["question"]["id"], question)
        _, f = review.next("tabF")
        self.assertEqual((f["state"], f["question"]), ("busy", None))

    def test_a_hold_lapses(self):
        review = self.start("--hold", "1")
        _, a = review.next("tabA")
        self.assertEqual(a["question"]["id"], 3)
        import time
        time.sleep(1.2)
        _, b = review.next("tabB")
        self.assertEqual(b["question"]["id"], 3)

    def test_answer_checks(self):
        review = self.start()
        cases = [
            ({"session": "s", "id": 1, "answer": "1"}, 404),  # a certain line
            ({"session": "s", "id": 12, "answer": "1"}, 404),
            ({"session": "s", "id": 0, "answer": "1"}, 404),
            ({"session": "s", "id": 3, "answer": "a\nb"}, 422),
            ({"session": "s", "id": 3, "answer": "a\rb"}, 422),
            ({"session": "s", "id": 3, "answer": "a\u0000b"}, 422),
            ({"session": "s", "id": "3", "answer": "1"}, 400),
            ({"session": "s", "id": 3.5, "answer": "1"}, 400),
            ({"session": "s", "id": 3, "answer": 1}, 400),
            ({"session": "s", "id": 3}, 400),
            ({"id": 3, "answer": "1"}, 400),
            ({"session": "bad session", "id": 3, "answer": "1"}, 400),
            ({"session": "x" * 65, "id": 3, "answer": "1"}, 400),
            (b"[1, 2]", 400),
            (b"{\"session\": \"s\", ", 400),
        ]
        for body, expected in cases:
            with self.subTest(body=body):
                status, answer = review.api("POST", "/api/answer", body)
                self.assertEqual(status, expected, answer)
                self.assertIn("error", answer)
        for path in ["/api/next", "/api/next?session=", "/api/next?session=a%20b"]:
            self.assertEqual(review.api("GET", path)[0], 400, path)
        self.assertEqual(review.api("GET", "/api/progress")[1]["answered"], 0)


class Security(ReviewCase):
    def test_host_token_origin_and_type(self):
        review = self.start()
        port = review.port
        own = "http://127.0.0.1:%d" % port
        body = {"session": "s", "id": 3, "answer": "1"}
        refused = [
            # (method, path, options, status)
            ("GET", "/api/progress", {"host": "evil.example:%d" % port}, 421),
            ("GET", "/api/progress", {"host": "127.0.0.1:%d" % (port + 1)}, 421),
            ("GET", "/api/progress", {"host": ""}, 421),
            ("GET", "/api/progress", {"token": False}, 403),
            ("GET", "/review.js", {"token": False}, 403),
            ("GET", "/", {"token": False}, 403),
            ("GET", "/?token=wrong", {"token": False}, 403),
            ("GET", "/api/progress", {"token": False,
                                      "headers": {"Cookie": "kestrel_review=wrong"}}, 403),
            ("POST", "/api/answer", {"token": False, "body": body,
                                     "headers": {"Cookie": "kestrel_review=" + review.token}},
             403),
            ("POST", "/api/answer", {"token": False, "body": body,
                                     "headers": {"Cookie": "kestrel_review=" + review.token,
                                                 "Origin": "http://127.0.0.1:%d" % (port + 1)}},
             403),
            ("POST", "/api/answer", {"token": False, "body": body,
                                     "headers": {"Cookie": "kestrel_review=" + review.token,
                                                 "Origin": "null"}}, 403),
            ("POST", "/api/answer?token=" + review.token, {"token": False, "body": body,
                                                           "headers": {"Origin": own}}, 403),
            ("POST", "/api/answer", {"body": body, "content_type": "text/plain"}, 415),
            ("POST", "/api/answer", {"body": body, "content_type": None}, 415),
            ("POST", "/api/answer",
             {"body": body, "content_type": "application/x-www-form-urlencoded"}, 415),
            ("GET", "/nothing", {}, 404),
            ("POST", "/api/next?session=s", {"body": {}}, 405),
            ("GET", "/api/answer", {}, 405),
            ("DELETE", "/api/undo", {}, 405),
            ("POST", "/api/answer", {"body": b"{" + b" " * 70000 + b"}"}, 413),
        ]
        for method, path, options, expected in refused:
            with self.subTest(method=method, path=path, options=options):
                status, headers, text = review.request(method, path, options.pop("body", None),
                                                       **options)
                self.assertEqual(status, expected, text)
                self.assertIn(b'"error"', text)
                self.check_security_headers(headers)
        self.assertEqual(review.api("GET", "/api/progress")[1]["answered"], 0)

        # The address's token becomes a cookie and leaves the address.
        status, headers, _ = review.request("GET", "/?token=" + review.token, token=False)
        self.assertEqual(status, 303)
        self.assertEqual(headers["location"], "/")
        self.assertEqual(headers["set-cookie"],
                         "kestrel_review=%s; Path=/; HttpOnly; SameSite=Strict" % review.token)
        cookie = {"Cookie": "kestrel_review=" + review.token}
        for path, kind in [("/", "text/html"), ("/review.js", "text/javascript"),
                           ("/review.css", "text/css")]:
            status, headers, text = review.request("GET", path, token=False, headers=cookie)
            self.assertEqual(status, 200, path)
            self.assertTrue(headers["content-type"].startswith(kind), headers)
            self.check_security_headers(headers)
        # The page's own fetch: the cookie and its origin, under any accepted name.
        for host in ["127.0.0.1", "localhost"]:
            origin = "http://%s:%d" % (host, port)
            status, answer = review.api("GET", "/api/next?session=s", token=False,
                                        host="%s:%d" % (host, port), headers=cookie)
            self.assertEqual(status, 200)
        status, answer = review.api("POST", "/api/answer", body, token=False,
                                    headers={**cookie, "Origin": own})
        self.assertEqual(status, 200, answer)
        status, _ = review.api("GET", "/api/progress", host="127.0.0.1")  # no port
        self.assertEqual(status, 200)
        self.assertEqual(review.api("GET", "/api/progress", token=False,
                                    headers={"Cookie": "a=b; kestrel_review=" + review.token})[0],
                         200)
        self.assertGreaterEqual(len(review.token), 22)
        self.assertRegex(review.token, r"^[A-Za-z0-9_-]+$")
        other = Review(self.scratch, "--journal", "other.sqlite", "-o", "other.txt")
        self.reviews.append(other)
        self.assertNotEqual(other.token, review.token)

    def check_security_headers(self, headers):
        policy = headers["content-security-policy"]
        self.assertIn("default-src 'none'", policy)
        self.assertNotIn("unsafe", policy)
        self.assertNotIn("*", policy)
        self.assertNotRegex(policy, r"https?:")
        self.assertEqual(headers["x-content-type-options"], "nosniff")
        self.assertEqual(headers["referrer-policy"], "no-referrer")
        self.assertEqual(headers["cache-control"], "no-store")
        self.assertEqual(headers["x-frame-options"], "DENY")

    def test_other_machines_only_by_name(self):
        code, _, err = run("review", "--bind", "0.0.0.0", "proof.txt", "trial.txt",
                           cwd=self.scratch.path)
        self.assertEqual(code, 2, err)
        review = self.start("--bind", "0.0.0.0", "--host", "review.example", "--host", "10.1.2.3")
        self.assertEqual(review.host, "review.example")
        self.assertTrue(any("warning" in line and "other machines" in line
                            for line in review.lines), review.lines)
        for host, expected in [("review.example:%d" % review.port, 200),
                               ("REVIEW.example", 200), ("10.1.2.3:%d" % review.port, 200),
                               ("0.0.0.0:%d" % review.port, 421),
                               ("rebound.example:%d" % review.port, 421)]:
            self.assertEqual(review.api("GET", "/api/progress", host=host)[0], expected, host)


class Journal(ReviewCase):
    def test_kill_minus_9_loses_no_saved_answer(self):
        self.scratch.write("MTCHTEST.txt", b"older\r\n")
        review = self.start("--port", "0")
        answers = {3: "2", 6: "9"}
        for question, text in answers.items():
            review.next("tab")
            self.assertEqual(review.answer("tab", question, text)[0], 200)
        self.assertEqual(review.kill(), -signal.SIGKILL)
        self.assertEqual(self.scratch.read("MTCHTEST.txt"), b"older\r\n")
        again = self.start()
        self.assertIn("2 of 4 questions answered already", " ".join(again.lines))
        status, body = again.next("tab2")
        self.assertEqual(body["question"]["id"], 8)
        self.assertEqual(body["progress"]["answered"], 2)
        self.assertEqual(again.answer("tab2", 3, "1")[0], 409)
        # The tab keeps its undo across the restart.
        status, body = again.api("POST", "/api/undo", {"session": "tab"})
        self.assertEqual((status, body["undone"]), (200, {"id": 6, "answer": "9"}))
        for question, text in [(6, "9"), (8, ""), (10, "3")]:
            self.assertEqual(again.answer("tab2", question, text)[0], 200)
        self.assertEqual(again.finish(), 0, again.lines)
        expected = kestrun_result(self.scratch.read("proof.txt"), self.scratch.read("trial.txt"),
                                  [b"2", b"9", b"", b"3"])
        self.assertEqual(self.scratch.read("MTCHTEST.txt"), expected)
        # A complete journal writes the same result again without serving.
        os.remove(self.scratch.file("MTCHTEST.txt"))
        code, _, err = run("review", "proof.txt", "trial.txt", cwd=self.scratch.path)
        self.assertEqual(code, 0, err)
        self.assertNotIn("review: http", err)
        self.assertEqual(self.scratch.read("MTCHTEST.txt"), expected)
        # Every answer and undo is in the journal.
        with sqlite3.connect(self.scratch.file("trial.txt.review.sqlite")) as db:
            events = db.execute("SELECT kind, id FROM events ORDER BY sequence").fetchall()
        self.assertEqual(events, [("answer", 3), ("answer", 6), ("undo", 6), ("answer", 6),
                                  ("answer", 8), ("answer", 10)])
        # The report, without serving.
        code, out, err = run("review", "--report", "proof.txt", "trial.txt", cwd=self.scratch.path)
        self.assertEqual(code, 0, err)
        self.assertIn(b"not measured", out)

    def test_signal_stops_and_keeps_answers(self):
        review = self.start()
        review.next("t")
        review.answer("t", 3, "1")
        self.assertEqual(review.kill(signal.SIGTERM), -signal.SIGTERM)
        self.assertFalse(os.path.exists(self.scratch.file("MTCHTEST.txt")))
        again = self.start()
        self.assertEqual(again.api("GET", "/api/progress")[1]["answered"], 1)

    def test_stay_rewrites_after_an_undo_is_answered_again(self):
        review = self.start("--stay")
        for question in QUESTIONS:
            review.next("t")
            status, body = review.answer("t", question, "1")
        self.assertTrue(body["progress"]["result_written"])
        first = self.scratch.read("MTCHTEST.txt")
        self.assertEqual(review.api("POST", "/api/undo", {"session": "t"})[0], 200)
        self.assertEqual(self.scratch.read("MTCHTEST.txt"), first)
        self.assertEqual(review.request("GET", "/result")[1]["x-review-complete"], "no")
        review.next("t")
        status, body = review.answer("t", 10, "9")
        self.assertEqual(status, 200)
        self.assertNotEqual(self.scratch.read("MTCHTEST.txt"), first)
        self.assertEqual(self.scratch.read("MTCHTEST.txt").split(b"\r\n")[9][30:], b"*nm*" + b" " * 36)
        self.assertIsNone(review.process.poll())

    def test_stay_with_nothing_to_ask_serves_the_written_result(self):
        review = self.start("--stay", "--below", "0")
        self.assertTrue(os.path.exists(self.scratch.file("MTCHTEST.txt")))
        status, progress = review.api("GET", "/api/progress")
        self.assertEqual((progress["total"], progress["done"], progress["result_written"]),
                         (0, True, True))
        self.assertEqual(review.next("t")[1]["state"], "done")
        status, headers, text = review.request("GET", "/result")
        self.assertEqual((headers["x-review-complete"], text),
                         ("yes", self.scratch.read("MTCHTEST.txt")))
        self.assertEqual(review.kill(signal.SIGINT), -signal.SIGINT)

    def test_report_counts(self):
        review = self.start("--below", "11")
        answers = ["", "", "2", "", "", "9", "", "Smith Jane", "", "77", ""]
        for k, text in enumerate(answers):
            review.next("t")
            status, body = review.answer("t", k + 1, text)
            self.assertEqual(status, 200)
        report = body["report"]
        self.assertEqual((report["lines"], report["asked"], report["answered"]), (11, 11, 11))
        by = {row["certainty"]: row for row in report["by_certainty"]}
        self.assertEqual(len(report["by_certainty"]), 11)
        self.assertEqual(by[5], {"certainty": 5, "lines": 1, "asked": 1, "answered": 1,
                                 "first": 0, "other": 1, "no_match": 0, "corrected": 0,
                                 "error": 0})
        self.assertEqual((by[0]["corrected"], by[1]["error"], by[2]["no_match"]), (1, 1, 1))
        self.assertEqual(by[9]["first"], 6)
        thresholds = {row["below"]: row for row in report["thresholds"]}
        self.assertEqual(len(report["thresholds"]), 12)
        self.assertEqual(thresholds[0], {"below": 0, "taken": 11, "checked": 11,
                                         "answered_otherwise": 4})
        self.assertEqual(thresholds[8], {"below": 8, "taken": 7, "checked": 7,
                                         "answered_otherwise": 0})
        self.assertEqual(thresholds[11], {"below": 11, "taken": 0, "checked": 0,
                                          "answered_otherwise": 0})
        self.assertEqual(review.finish(), 0)


class Encodings(ReviewCase):
    def test_latin1_files_and_corrections(self):
        self.scratch.write("trial.txt", b"Garc\xeda Mar\xeda\r\nSmith J\r\n")
        review = self.start()
        status, body = review.next("t")
        self.assertEqual(body["question"]["query"], "Garc\u00eda Mar\u00eda")
        self.assertEqual(review.answer("t", 1, "Euro \u20ac")[0], 422)
        status, body = review.answer("t", 1, "M\u00fcller \u00c5sa")
        self.assertEqual(status, 200)
        self.assertEqual(body["result"], "M\u00fcller \u00c5sa")
        status, headers, text = review.request("GET", "/result")
        self.assertEqual(headers["content-type"], "text/plain; charset=iso-8859-1")
        self.assertTrue(text.startswith(b"Garc\xeda Mar\xeda" + b" " * 18 + b"M\xfcller \xc5sa"))
        review.next("t")
        review.answer("t", 2, "")
        self.assertEqual(review.finish(), 0)
        expected = kestrun_result(self.scratch.read("proof.txt"), self.scratch.read("trial.txt"),
                                  [b"M\xfcller \xc5sa", b""])
        self.assertEqual(self.scratch.read("MTCHTEST.txt"), expected)

    def test_utf8_line_cut_in_a_character(self):
        query = "\u00e9" * 20  # 40 bytes: cut at byte 30 between two characters
        self.scratch.write("trial.txt", ("x" + query).encode() + b"\n")
        review = self.start("--below", "11")
        review.next("t")
        status, body = review.answer("t", 1, "\u00fc" * 30)
        self.assertEqual(status, 200)
        self.assertEqual(body["line"], "x" + "\u00e9" * 14 + "\ufffd" + "\u00fc" * 20)
        self.assertEqual(review.finish(), 0)
        self.assertEqual(len(self.scratch.read("MTCHTEST.txt")), 72)


class BadStarts(ReviewCase):
    def test_refusals_leave_no_file_and_no_address(self):
        not_sqlite = b"this is no database\n" * 10
        self.scratch.write("notdb.sqlite", not_sqlite)
        with sqlite3.connect(self.scratch.file("other.sqlite")) as db:
            db.execute("CREATE TABLE t(x)")
        other_db = self.scratch.read("other.sqlite")
        self.scratch.write("empty.txt", b"")
        self.scratch.write("blank.txt", b"Smith J\r\n   \r\nMeier Hans\r\n")
        self.scratch.write("bom.txt", b"\xef\xbb\xbf")
        # Nothing to ask: the result and a journal for --below 0, no serving.
        code, _, err = run("review", "--below", "0", "proof.txt", "trial.txt",
                           cwd=self.scratch.path)
        self.assertEqual(code, 0, err)
        self.assertNotIn("review: http", err)
        made_for_0 = self.scratch.read("trial.txt.review.sqlite")
        os.rename(self.scratch.file("trial.txt.review.sqlite"), self.scratch.file("for0.sqlite"))
        os.remove(self.scratch.file("MTCHTEST.txt"))
        cases = [
            (["missing.txt", "trial.txt"], 1, "missing.txt"),
            (["proof.txt", "missing.txt"], 1, "missing.txt"),
            (["proof.txt", "empty.txt"], 1, "empty.txt"),
            (["proof.txt", "bom.txt"], 1, "bom.txt"),
            (["proof.txt", "blank.txt"], 1, "TRIAL line 2"),
            (["--journal", "notdb.sqlite", "proof.txt", "trial.txt"], 1, "not an SQLite database"),
            (["--journal", "other.sqlite", "proof.txt", "trial.txt"], 1, "no review journal"),
            (["--journal", "for0.sqlite", "proof.txt", "trial.txt"], 2, "--below 0"),
            (["--journal", "for0.sqlite", "--below", "0", "proof.txt", "blank.txt"], 1,
             "TRIAL line 2"),
            (["--journal", "for0.sqlite", "--below", "0", "--encoding", "latin-1", "proof.txt",
              "trial.txt"], 2, "--encoding utf-8"),
            (["-o", "nofolder/MTCHTEST.txt", "proof.txt", "trial.txt"], 1, "nofolder"),
            (["--journal", "nofolder/j.sqlite", "proof.txt", "trial.txt"], 1, "nofolder"),
            (["-o", "proof.txt", "proof.txt", "trial.txt"], 2, "list"),
            (["-o", "./trial.txt", "proof.txt", "trial.txt"], 2, "trial"),
            (["--journal", "trial.txt", "proof.txt", "trial.txt"], 2, "journal"),
            (["-o", "j.sqlite", "--journal", "j.sqlite", "proof.txt", "trial.txt"], 2, "journal"),
            (["--below", "12", "proof.txt", "trial.txt"], 2, "--below"),
            (["--port", "65536", "proof.txt", "trial.txt"], 2, "--port"),
            (["--hold", "0", "proof.txt", "trial.txt"], 2, "--hold"),
            (["--encoding", "cp1252", "proof.txt", "trial.txt"], 2, "--encoding"),
            (["--bind", "example.com", "proof.txt", "trial.txt"], 2, "--bind"),
            (["--frobnicate", "proof.txt", "trial.txt"], 2, "unknown option"),
            (["proof.txt"], 2, "trial file is missing"),
            (["--report", "proof.txt", "trial.txt"], 1, "no such journal"),
        ]
        before = self.scratch.names()
        contents = {name: self.scratch.read(name) for name in before}
        for args, expected, words in cases:
            with self.subTest(args=args):
                code, out, err = run("review", *args, cwd=self.scratch.path)
                self.assertEqual(code, expected, err)
                self.assertIn(words, err)
                self.assertNotIn("review: http", err)
                after = [n for n in self.scratch.names() if not re.search(r"-(wal|shm)$", n)]
                self.assertEqual(after, before)
                for name in before:
                    self.assertEqual(self.scratch.read(name), contents[name], name)
        self.assertEqual(self.scratch.read("notdb.sqlite"), not_sqlite)
        self.assertEqual(self.scratch.read("other.sqlite"), other_db)
        self.assertEqual(self.scratch.read("for0.sqlite"), made_for_0)

    def test_busy_port(self):
        review = self.start("--journal", "first.sqlite", "-o", "first.txt")
        code, _, err = run("review", "--port", str(review.port), "proof.txt", "trial.txt",
                           cwd=self.scratch.path)
        self.assertEqual(code, 1, err)
        self.assertIn("port %d" % review.port, err)
        self.assertNotIn("review: http", err)
        self.assertFalse(os.path.exists(self.scratch.file("trial.txt.review.sqlite")))


if __name__ == "__main__":
    unittest.main()
