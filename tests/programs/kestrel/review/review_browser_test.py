"""kestrel review in a real browser: Debian's Chromium, headless, driven by
Selenium through chromedriver.  A whole review by keys and clicks against
kestrun's result for the same answers, several tabs, 409, undo, kill -9 and
restart, names that look like markup, and another site's page that tries
to answer."""

import http.server
import os
import socketserver
import threading
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from reviewrun import Review, Scratch, kestrun_result

SCREENSHOT = os.environ.get("KESTREL_SCREENSHOT")


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("CHROMIUM", "/usr/bin/chromium")
    for argument in ["--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1400,1000", "--no-first-run", "--disable-extensions"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    service = Service(os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver"))
    return webdriver.Chrome(service=service, options=options)


class BrowserCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = browser()
        cls.driver.set_page_load_timeout(30)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.scratch = Scratch()
        self.reviews = []
        # Each test starts from one tab of its own.
        while len(self.driver.window_handles) > 1:
            self.driver.switch_to.window(self.driver.window_handles[-1])
            self.driver.close()
        self.driver.switch_to.window(self.driver.window_handles[0])
        self.driver.get("about:blank")

    def tearDown(self):
        for review in self.reviews:
            review.close()
        self.scratch.remove()

    def start(self, *options, **kwargs):
        review = Review(self.scratch, *options, **kwargs)
        self.reviews.append(review)
        return review

    def open(self, review):
        self.driver.get("http://%s:%d/?token=%s" % (review.host, review.port, review.token))
        # The token is traded for the cookie and leaves the address.
        self.assertEqual(self.driver.current_url, "http://%s:%d/" % (review.host, review.port))

    def wait(self, condition, seconds=10):
        return WebDriverWait(self.driver, seconds).until(lambda d: condition())

    def by(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def state(self):
        return self.by("body").get_attribute("data-state")

    def shown(self):
        """The id of the question on the page once it is asking, else None."""
        if self.state() != "ask":
            return None
        return int(self.by("#question").get_attribute("data-id"))

    def wait_question(self, question):
        self.wait(lambda: self.shown() == question)

    def wait_saved(self, question):
        self.wait(lambda: self.by("#saved").get_attribute("data-id") == str(question))

    def type(self, text):
        # Into whatever has the focus: the answer box must have it.
        self.driver.switch_to.active_element.send_keys(text + Keys.ENTER)


class WholeReview(BrowserCase):
    def test_keys_and_clicks_make_kestruns_result(self):
        review = self.start()
        self.open(review)
        self.wait_question(3)
        progress = self.by("#progress")
        self.assertEqual((progress.get_attribute("data-answered"),
                          progress.get_attribute("data-total")), ("0", "4"))
        self.assertEqual(progress.text, "0 / 4 answered")
        self.assertEqual(self.by("#line").text, "3")
        self.assertEqual(self.by("#query").get_attribute("textContent"), "Garcia Maria")
        self.assertEqual(self.by("#certainty").text, "5")
        candidates = self.driver.find_elements(By.CSS_SELECTOR, "#candidates .candidate")
        self.assertEqual([c.get_attribute("data-rank") for c in candidates],
                         ["1", "2", "3", "4", "5"])
        self.assertEqual(candidates[0].find_element(By.CSS_SELECTOR, ".name").text,
                         "Garcia Lopez Maria")
        explain = candidates[0].find_element(By.CSS_SELECTOR, ".explain").get_attribute(
            "textContent")
        self.assertTrue(explain.startswith("Entry: Garcia Lopez Maria\n"), explain)
        self.assertIn("\nCertainty: ", explain)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "answer")
        if SCREENSHOT:
            self.driver.save_screenshot(SCREENSHOT)

        self.type("2")                      # a digit
        self.wait_saved(3)
        self.wait_question(6)
        self.by('.candidate[data-rank="3"]').click()  # a click answers its rank
        self.wait_saved(6)
        self.wait_question(8)
        self.type("")                       # Enter alone: candidate 1
        self.wait_saved(8)
        self.wait_question(10)
        self.assertEqual(self.by("#query").get_attribute("textContent"), "Meier Hans")
        self.type("Meier Hans-Peter, corrected")
        self.wait(lambda: self.state() == "done")
        self.assertEqual(self.by("#progress").text, "4 / 4 answered")
        self.assertTrue(self.by("#done").is_displayed())
        self.assertFalse(self.by("#question").is_displayed())
        report = self.by("#report")
        self.assertEqual(len(report.find_elements(By.CSS_SELECTOR, "table")), 2)
        self.assertIn("not measured", report.text)
        self.assertEqual(review.finish(), 0, review.lines)
        expected = kestrun_result(self.scratch.read("proof.txt"), self.scratch.read("trial.txt"),
                                  [b"2", b"3", b"", b"Meier Hans-Peter, corrected"])
        self.assertEqual(self.scratch.read("MTCHTEST.txt"), expected)

    def test_names_are_text_never_markup(self):
        markup = b"<img src=x onerror=\"window.kestrelHit=1\"><b>Smith</b>"
        self.scratch.write("proof.txt", self.scratch.read("proof.txt") + markup + b"\r\n")
        self.scratch.write("trial.txt", markup + b"x\r\n")
        review = self.start("--below", "11")
        self.open(review)
        self.wait_question(1)
        self.assertEqual(self.by("#query").get_attribute("textContent"), markup.decode() + "x")
        names = [e.get_attribute("textContent")
                 for e in self.driver.find_elements(By.CSS_SELECTOR, ".candidate .name")]
        self.assertIn(markup.decode(), names)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "main img, main b"), [])
        self.assertIsNone(self.driver.execute_script("return window.kestrelHit"))


class Operators(BrowserCase):
    def test_tabs_409_undo_and_a_restart(self):
        review = self.start("--port", "0")
        self.open(review)
        self.wait_question(3)
        first_tab = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.open(review)
        self.wait_question(6)             # another tab, another question
        second_tab = self.driver.current_window_handle

        # Someone else answers the second tab's question first.
        status, body = review.answer("elsewhere", 6, "9")
        self.assertEqual(status, 200)
        self.type("1")
        self.wait(lambda: self.by("#message").text.startswith("already answered"))
        self.assertEqual(self.by("#message").text, "already answered: *nm*")
        self.assertEqual(self.by("#message").get_attribute("role"), "alert")
        self.wait_question(8)
        self.type("2")
        self.wait_saved(8)
        self.wait_question(10)

        # Undo takes back this tab's answer, not the first tab's.
        self.driver.switch_to.window(first_tab)
        self.type("1")
        self.wait_saved(3)
        self.wait(lambda: self.state() == "busy")  # 8 answered, 10 held by the other tab
        self.assertTrue(self.by("#busy").is_displayed())
        self.driver.switch_to.window(second_tab)
        self.by("#undo").click()
        self.wait_question(8)
        self.assertEqual(self.by("#progress").text, "2 / 4 answered")

        # kill -9, then a restart on the same port (the same origin, whose
        # session storage keeps the tab's name): the tab keeps its undo.
        self.type("4")
        self.wait_saved(8)
        self.wait_question(10)
        self.assertEqual(review.kill(), -9)
        again = self.start("--port", str(review.port))
        self.assertIn("3 of 4 questions answered already", " ".join(again.lines))
        self.open(again)
        self.wait_question(10)
        self.by("#undo").click()
        self.wait_question(8)
        self.type("")
        self.wait_saved(8)
        self.wait_question(10)
        self.type("9")
        self.wait(lambda: self.state() == "done")
        self.assertEqual(again.finish(), 0, again.lines)
        expected = kestrun_result(self.scratch.read("proof.txt"), self.scratch.read("trial.txt"),
                                  [b"1", b"9", b"", b"9"])
        self.assertEqual(self.scratch.read("MTCHTEST.txt"), expected)

    def test_a_reload_keeps_the_question(self):
        review = self.start()
        self.open(review)
        self.wait_question(3)
        self.driver.refresh()
        self.wait_question(3)
        self.driver.switch_to.new_window("tab")
        self.open(review)
        self.wait_question(6)


class OtherSites(BrowserCase):
    def test_another_page_on_this_machine_cannot_answer(self):
        review = self.start()
        self.open(review)  # the browser now holds the cookie
        self.wait_question(3)
        target = "http://127.0.0.1:%d/api/answer" % review.port
        page = ("""<!DOCTYPE html><html><body>
<form id="f" method="POST" action="%s" enctype="text/plain">
<input name='{"session":"evil","id":3,"answer":"9","x":"' value='"}'></form>
<script>
fetch("%s", {method: "POST", credentials: "include", mode: "no-cors",
  headers: {"Content-Type": "text/plain"},
  body: JSON.stringify({session: "evil", id: 3, answer: "9"})})
  .finally(() => { document.title = "sent"; document.getElementById("f").submit(); });
</script></body></html>""" % (target, target)).encode()

        class Page(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        # Threads: the browser opens connections ahead that it may not use.
        socketserver.ThreadingTCPServer.daemon_threads = True
        server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Page)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            self.driver.switch_to.new_window("tab")
            self.driver.get("http://127.0.0.1:%d/" % server.server_address[1])
            # The fetch is sent, then the form: the browser lands on the refusal.
            self.wait(lambda: "/api/answer" in self.driver.current_url, 10)
            self.assertIn("token", self.by("body").text)
        finally:
            server.shutdown()
            server.server_close()
        status, progress = review.api("GET", "/api/progress")
        self.assertEqual(progress["answered"], 0)


if __name__ == "__main__":
    unittest.main()
