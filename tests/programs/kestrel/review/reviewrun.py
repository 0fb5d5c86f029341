"""Runs of `kestrel review` for its tests: a review started in a scratch
folder, its address read from standard error, requests with exactly the
headers a test gives, and kestrun's result for the same answers."""

import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

KESTREL = os.environ.get("KESTREL", "kestrel")
# What the program runs under, if anything (valgrind in the memcheck build).
RUNNER = os.environ.get("KESTREL_RUNNER", "").split()
KESTRUN = os.environ.get("KESTRUN", "kestrun")
EXAMPLES = os.environ.get("KESTREL_EXAMPLES", "examples")

ADDRESS = re.compile(r"^review: http://(\[[^\]]+\]|[^/:]+):(\d+)/\?token=([A-Za-z0-9_-]+)$")


class Scratch:
    """A folder holding the example lists, removed at the end."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="kestrel-review-")
        for name in ("proof.txt", "trial.txt"):
            shutil.copy(os.path.join(EXAMPLES, name), self.path)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(data)
        return self.file(name)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.path))

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Review:
    """A running `kestrel review`."""

    def __init__(self, scratch, *options, list_name="proof.txt", trial_name="trial.txt",
                 wait=True):
        self.scratch = scratch
        self.args = [*RUNNER, KESTREL, "review", *options, list_name, trial_name]
        self.process = subprocess.Popen(self.args, cwd=scratch.path, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []
        self.host = self.port = self.token = None
        if wait:
            self.wait_for_address()

    def wait_for_address(self):
        while True:  # under valgrind its messages may come first
            raw = self.process.stderr.readline()
            if not raw:
                raise AssertionError("no address line; stderr: %r, exit %r"
                                     % (self.lines, self.process.wait(10)))
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.lines.append(line)
            found = ADDRESS.match(line)
            if found:
                self.host, self.port, self.token = found.group(1), int(found.group(2)), found.group(3)
                return

    def finish(self, timeout=20):
        """Waits for the end; answers the exit code and the rest of stderr."""
        out, err = self.process.communicate(timeout=timeout)
        self.lines += err.decode("utf-8", "replace").splitlines()
        return self.process.returncode

    def kill(self, sig=signal.SIGKILL):
        self.process.send_signal(sig)
        return self.finish()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()

    def request(self, method, path, body=None, headers=None, host=None, token=True,
                content_type="application/json"):
        """One request on a connection of its own: (status, headers, body)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        sent = {"Host": host if host is not None else "127.0.0.1:%d" % self.port}
        if token:
            sent["X-Review-Token"] = self.token
        data = None
        if body is not None:
            data = body if isinstance(body, bytes) else json.dumps(body).encode()
            if content_type is not None:
                sent["Content-Type"] = content_type
        sent.update(headers or {})
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for name, value in sent.items():
            if value is not None:
                connection.putheader(name, value)
        if data is not None:
            connection.putheader("Content-Length", str(len(data)))
        connection.endheaders(data)
        response = connection.getresponse()
        answer = response.read()
        result = (response.status, {k.lower(): v for k, v in response.getheaders()}, answer)
        connection.close()
        return result

    def api(self, method, path, body=None, **kwargs):
        status, headers, answer = self.request(method, path, body, **kwargs)
        return status, (json.loads(answer) if answer else None)

    def next(self, session):
        return self.api("GET", "/api/next?session=" + session)

    def answer(self, session, question, text):
        return self.api("POST", "/api/answer", {"session": session, "id": question, "answer": text})


def run(*args, cwd=None, input_bytes=b""):
    done = subprocess.run([*RUNNER, KESTREL, *args], cwd=cwd, input=input_bytes, capture_output=True,
                          timeout=60)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def kestrun_result(list_bytes, trial_bytes, answers):
    """MTCHTEST.txt as kestrun writes it given `answers`, one per question in
    line order (with --below 8, kestrun's own threshold)."""
    folder = tempfile.mkdtemp(prefix="kestrun-")
    try:
        with open(os.path.join(folder, "proof.txt"), "wb") as f:
            f.write(list_bytes)
        with open(os.path.join(folder, "trial.txt"), "wb") as f:
            f.write(trial_bytes)
        typed = b"".join(a + b"\n" for a in answers) + b"\n"
        subprocess.run([KESTRUN], cwd=folder, input=typed, capture_output=True, timeout=60,
                       check=True)
        with open(os.path.join(folder, "MTCHTEST.txt"), "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def wait_until(predicate, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False
