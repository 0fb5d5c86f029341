#!/usr/bin/env bash
# Runs of the built `kestrel review` on the 16000 generated names and 2000
# generated queries, every line asked (--below 11), figures a benchmark
# inside one process cannot give:
#   - the start: from the program's start to its address line and to the
#     first question served over HTTP (median of 7 runs; under 2 s);
#   - the next question over HTTP: an answer posted, then the next question
#     fetched, as the page does (median of 200, journal on disk; under 50 ms).
# Usage: bench/review-start.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
build=${1:-build/release}
kestrel=$(realpath "$build/programs/kestrel/kestrel")
querygen=$build/bench/querygen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$querygen" list 16000 >"$work/list.txt"
"$querygen" queries 2000 >"$work/trial.txt"

/usr/bin/python3 - "$kestrel" "$work" <<'PYTHON'
import http.client, json, os, re, statistics, subprocess, sys, time

kestrel, work = sys.argv[1], sys.argv[2]

def start():
    for name in os.listdir(work):
        if name.endswith(".sqlite") or name.startswith("out"):
            os.remove(os.path.join(work, name))
    began = time.perf_counter()
    process = subprocess.Popen([kestrel, "review", "--below", "11", "-o", "out.txt",
                                "list.txt", "trial.txt"], cwd=work,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    while True:
        line = process.stderr.readline().decode()
        if not line:
            raise SystemExit("no address line")
        found = re.match(r"review: http://([^:]+):(\d+)/\?token=(\S+)", line)
        if found:
            return process, began, time.perf_counter(), int(found.group(2)), found.group(3)

def call(connection, method, path, token, body=None):
    headers = {"X-Review-Token": token}
    if body is not None:
        headers["Content-Type"] = "application/json"
        body = json.dumps(body)
    connection.request(method, path, body=body, headers=headers)
    response = connection.getresponse()
    data = json.loads(response.read())
    if response.status != 200:
        raise SystemExit("%s %s: %d %r" % (method, path, response.status, data))
    return data

listening, serving = [], []
for _ in range(7):
    process, began, listened, port, token = start()
    connection = http.client.HTTPConnection("127.0.0.1", port)
    first = call(connection, "GET", "/api/next?session=bench", token)
    served = time.perf_counter()
    listening.append(listened - began)
    serving.append(served - began)
    connection.close()
    process.kill()
    process.wait()
print("start of a 2000-line review on 16000 names: address line after %.0f ms, first question "
      "served after %.0f ms (medians of 7)" % (1000 * statistics.median(listening),
                                                1000 * statistics.median(serving)))

process, began, listened, port, token = start()
connection = http.client.HTTPConnection("127.0.0.1", port)
question = call(connection, "GET", "/api/next?session=bench", token)["question"]
times = []
for _ in range(200):
    t = time.perf_counter()
    call(connection, "POST", "/api/answer", token,
         {"session": "bench", "id": question["id"], "answer": ""})
    question = call(connection, "GET", "/api/next?session=bench", token)["question"]
    times.append(time.perf_counter() - t)
process.kill()
process.wait()
print("answer then next question over HTTP, journal on disk: median %.1f ms, 95th percentile "
      "%.1f ms, slowest %.1f ms (200 questions)" % (1000 * statistics.median(times),
                                                  1000 * sorted(times)[189], 1000 * max(times)))
PYTHON
