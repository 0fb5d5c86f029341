// The review page: asks the server for a question, shows it and sends the
// operator's answer as typed; the server applies the answer rule.  Every
// text from the files goes in as text, never as markup.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const RenewMs = 60000;
  const BusyRetryMs = 5000;

  function newSession() {
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    let text = "";
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }

  // A tab keeps its name across reloads, so that it keeps its question and
  // its undo.
  let session = sessionStorage.getItem("kestrel-review-session");
  if (!session || !/^[A-Za-z0-9_-]{1,64}$/.test(session)) {
    session = newSession();
    sessionStorage.setItem("kestrel-review-session", session);
  }

  let current = null; // the question shown
  let sending = false;
  let busyTimer = null;

  function setState(state) {
    document.body.dataset.state = state;
    $("question").hidden = state !== "ask";
    $("busy").hidden = state !== "busy";
    $("done").hidden = state !== "done";
  }

  function say(text) {
    $("message").textContent = text;
  }

  function showProgress(p) {
    if (!p) return;
    const el = $("progress");
    el.dataset.answered = String(p.answered);
    el.dataset.total = String(p.total);
    el.textContent = p.answered + " / " + p.total + " answered";
  }

  async function call(method, path, body) {
    const options = { method, headers: {}, credentials: "same-origin", cache: "no-store" };
    if (body !== undefined) {
      options.headers["Content-Type"] = "application/json";
      options.body = JSON.stringify(body);
    }
    const response = await fetch(path, options);
    let data = null;
    try {
      data = await response.json();
    } catch (e) {
      data = null;
    }
    return { status: response.status, data };
  }

  function element(tag, className, text) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  function showQuestion(q) {
    current = q;
    $("question").dataset.id = String(q.id);
    $("line").textContent = String(q.line);
    $("query").textContent = q.query;
    $("certainty").textContent = String(q.certainty);
    $("count").textContent = String(q.candidates.length);
    const list = $("candidates");
    list.replaceChildren();
    for (const c of q.candidates) {
      const item = element("li", "candidate");
      item.dataset.rank = String(c.rank);
      item.dataset.position = String(c.position);
      item.tabIndex = -1;
      item.title = "Answer " + c.rank;
      item.append(element("span", "rank", String(c.rank)), element("span", "name", c.name));
      const details = element("details");
      details.open = true;
      details.append(element("summary", "", "Why (entry " + c.position + " of the list)"),
                     element("pre", "explain", c.explain_text));
      item.append(details);
      item.addEventListener("click", (event) => {
        if (event.target.closest("summary")) return;
        send(String(c.rank));
      });
      list.append(item);
    }
    setState("ask");
    const answer = $("answer");
    answer.value = "";
    answer.focus();
  }

  function reportTable(report) {
    const box = $("report");
    box.replaceChildren();
    const table1 = element("table");
    table1.append(element("caption", "", "The operator's answers by certainty"));
    const head1 = element("tr");
    for (const h of ["certainty", "lines", "asked", "answered", "candidate 1", "another",
                     "no match", "corrected", "no such number"])
      head1.append(element("th", "", h));
    table1.append(head1);
    for (const row of report.by_certainty) {
      const tr = element("tr");
      for (const v of [row.certainty, row.lines, row.asked, row.answered, row.first, row.other,
                       row.no_match, row.corrected, row.error])
        tr.append(element("td", "", String(v)));
      table1.append(tr);
    }
    const table2 = element("table");
    table2.append(element("caption", "", "Candidate 1 taken by itself from certainty C on"));
    const head2 = element("tr");
    for (const h of ["C", "lines taken", "of those checked", "answered otherwise"])
      head2.append(element("th", "", h));
    table2.append(head2);
    const below = typeof report.below === "number" ? report.below : 12;
    for (const row of report.thresholds) {
      const tr = element("tr", row.below >= below ? "unmeasured" : "");
      for (const v of [row.below, row.taken, row.checked, row.answered_otherwise])
        tr.append(element("td", "", String(v)));
      table2.append(tr);
    }
    const note = element("p", "note",
      "Thresholds at or above --below " + below + " are not measured: those lines were " +
      "taken without asking (trusting 8 is measured with --below 11).");
    box.append(table1, table2, note);
  }

  async function showDone(report, written) {
    current = null;
    setState("done");
    $("written").textContent = written ? "The result file is written." :
      "Every question has an answer.";
    if (!report) {
      try {
        const r = await call("GET", "/api/report");
        if (r.status === 200) report = r.data;
      } catch (e) {
        report = null;
      }
    }
    if (report) reportTable(report);
  }

  async function next() {
    clearTimeout(busyTimer);
    let r;
    try {
      r = await call("GET", "/api/next?session=" + encodeURIComponent(session));
    } catch (e) {
      setState("error");
      say("The review server does not answer.");
      return;
    }
    if (r.status !== 200 || !r.data) {
      setState("error");
      say((r.data && r.data.error) || "The server answered " + r.status + ".");
      return;
    }
    showProgress(r.data.progress);
    if (r.data.state === "ask") {
      if (!current || current.id !== r.data.question.id) showQuestion(r.data.question);
      else setState("ask");
    } else if (r.data.state === "busy") {
      current = null;
      setState("busy");
      busyTimer = setTimeout(next, BusyRetryMs);
    } else {
      await showDone(null, r.data.progress && r.data.progress.result_written);
    }
  }

  async function send(text) {
    if (!current || sending) return;
    sending = true;
    const id = current.id;
    let r;
    try {
      r = await call("POST", "/api/answer", { session, id, answer: text });
    } catch (e) {
      sending = false;
      setState("error");
      say("The answer could not be sent: the review server does not answer.");
      return;
    }
    sending = false;
    if (r.status === 200 && r.data && r.data.saved) {
      say("");
      const saved = $("saved");
      saved.dataset.id = String(r.data.id);
      saved.textContent = "Saved line " + r.data.id + ": " + r.data.result;
      showProgress(r.data.progress);
      current = null;
      if (r.data.done) {
        await showDone(r.data.report, r.data.progress && r.data.progress.result_written);
        return;
      }
    } else if (r.status === 409 && r.data) {
      say("already answered: " + r.data.result);
      current = null;
    } else {
      say((r.data && r.data.error) || "The server answered " + r.status + ".");
      current = null;
    }
    await next();
  }

  async function undo() {
    let r;
    try {
      r = await call("POST", "/api/undo", { session });
    } catch (e) {
      setState("error");
      say("The review server does not answer.");
      return;
    }
    if (r.status === 200) {
      say("");
      showProgress(r.data.progress);
      current = null;
      await next();
    } else {
      say((r.data && r.data.error) || "The server answered " + r.status + ".");
      $("answer").focus();
    }
  }

  $("choice").addEventListener("submit", (event) => {
    event.preventDefault();
    send($("answer").value);
  });
  $("undo").addEventListener("click", undo);
  // While a question is shown, the server is reminded now and then that
  // this tab still has it.
  setInterval(() => {
    if (document.body.dataset.state === "ask") next();
  }, RenewMs);
  next();
})();
