// The HTTP rules and the routes of kestrel review.
#include "reviewhttp.h"

#include <cstdio>
#include <map>

#include "answerrule.h"
#include "output.h"
#include "reviewtext.h"

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace {

// Turns one parsed HTTP request into one reply, without touching a socket. HandleRequest has
// CheckRequest judge the host, the token and, for a POST, its origin and type before it looks at
// the path. The handlers share the service's state; Answer and Undo write the journal first and
// change the state after, so a failed save leaves the state as it was. The answer that completes
// the review also writes the result file, through Complete. Nothing here takes a lock, so calls on
// one service must come one at a time.
constexpr const char* CookieName = "kestrel_review";

// Changes ASCII letters only, whatever the locale; bytes of other characters stay as they are.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Compares in a time that does not depend on where they differ.
bool SameSecret(const std::string& given, const std::string& token) {
    // An empty token matches nothing, so a service whose token was never set lets nobody in. The
    // length may be compared openly, since it is the same for every token MakeToken makes.
    if (given.size() != token.size() || token.empty())
        return false;
    // Gathers the differing bits of all positions; one wrong byte anywhere leaves it nonzero, and
    // the loop runs to the end either way.
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes as for form data, with "+" as a space: "a%20b+c" gives "a b c". A percent sign without
// two hex digits after it stays as it stands, so "100%" and "%zz" come out unchanged.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Target {
    std::string path;
    std::map<std::string, std::string> query;
};

// "/api/next?session=a1&x" gives the path "/api/next", session "a1" and an empty x. The path is
// not decoded, so the routes match only its literal spelling.
Target ParseTarget(const std::string& target) {
    Target parsed;
    const size_t mark = target.find('?');
    parsed.path = target.substr(0, mark);
    if (mark == std::string::npos)
        return parsed;
    std::string_view rest = std::string_view(target).substr(mark + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const size_t eq = pair.find('=');
        const std::string name = PercentDecoded(pair.substr(0, eq));
        // The first of a name counts.
        if (!parsed.query.count(name))
            parsed.query[name] =
                eq == std::string_view::npos ? "" : PercentDecoded(pair.substr(eq + 1));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return parsed;
}

// Finds the review's cookie among the others: "a=1; kestrel_review=xyz" gives "xyz". The first of
// that name counts. Without one the answer is empty, which SameSecret refuses.
std::string CookieToken(const std::string& cookies) {
    std::string_view rest = cookies;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        std::string_view pair = rest.substr(0, semi);
        while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t'))
            pair.remove_prefix(1);
        while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t'))
            pair.remove_suffix(1);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == CookieName)
            return std::string(pair.substr(eq + 1));
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
    return {};
}

// A name and a port out of "name", "name:port", "[v6]" or "[v6]:port";
// port -1 when absent; false for anything else.
bool SplitHostPort(const std::string& text, std::string& name, int& port) {
    port = -1;
    std::string portText;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        // The brackets are dropped, so "[::1]:8080" gives the name "::1", the form NameAccepted
        // compares with.
        name = text.substr(1, close - 1);
        const std::string after = text.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return false;
            portText = after.substr(1);
            // A colon with nothing after it is refused rather than read as an absent port.
            if (portText.empty())
                return false;
        }
    } else {
        const size_t colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos)
            return false; // a bare IPv6 address is no Host
        name = text.substr(0, colon);
        if (colon != std::string::npos) {
            portText = text.substr(colon + 1);
            if (portText.empty())
                return false;
        }
    }
    if (name.empty())
        return false;
    if (!portText.empty()) {
        // Five digits at most keep the sum within an int. A number above 65535 passes here, but
        // then has to equal the server's port.
        if (portText.size() > 5)
            return false;
        port = 0;
        for (const char c : portText) {
            if (c < '0' || c > '9')
                return false;
            port = port * 10 + (c - '0');
        }
    }
    return true;
}

// Accepts the loopback names, the bound address and the --host names, in any case of letters.
// Another name is refused even when it leads to this machine, so a page under a foreign name
// cannot reach the review by pointing that name here.
bool NameAccepted(const std::string& name, const ServerAddress& address) {
    const std::string lower = Lower(name);
    if (lower == "localhost" || lower == "127.0.0.1" || lower == "::1")
        return true;
    // A wildcard address is where the server listens, not a name it is reached by.
    if (!address.wildcard && lower == Lower(address.bind))
        return true;
    for (const std::string& host : address.hosts)
        if (lower == Lower(host))
            return true;
    return false;
}

std::string ErrorBody(const std::string& message) {
    // AppendJsonString adds the quotes and escapes the message, so any text may be passed in.
    std::string out = "{\"error\":";
    AppendJsonString(out, message);
    return out + "}";
}

HttpReply Error(int status, const std::string& message) {
    HttpReply reply;
    reply.status = status;
    reply.body = ErrorBody(message);
    return reply;
}

HttpReply Json(std::string body) {
    HttpReply reply;
    reply.body = std::move(body);
    return reply;
}

std::string JsonText(const std::string& utf8) {
    std::string out;
    AppendJsonString(out, utf8);
    return out;
}

std::string ShownLine(const ReviewState& state, const std::string& line) {
    const std::string_view bytes = line;
    // The query column and the rest are converted apart, so bytes of a character cut at the border
    // are not joined with the text behind it. The min is needed because substr throws for a start
    // past the end; a short line gives an empty second part.
    return ShownColumn(bytes.substr(0, static_cast<size_t>(QueryColumnWidth)), state.encoding) +
           ShownColumn(bytes.substr(std::min(bytes.size(), static_cast<size_t>(QueryColumnWidth))),
                       state.encoding);
}

std::string ExplanationText(const KestrelList* list, const KestrelExplanation& explanation) {
    // Called twice: first without a buffer for the length, then with room for the text and its
    // closing NUL, which the resize takes off again.
    const int32_t length = KestrelExplainText(list, &explanation, nullptr, 0);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    KestrelExplainText(list, &explanation, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

HttpReply Next(ReviewService& service, const Target& target) {
    const auto session = target.query.find("session");
    if (session == target.query.end() || !IsSessionName(session->second))
        return Error(400, "a session of 1 to 64 letters, digits, - or _ is needed");
    // HandOut takes the state, the session and the time because a question can be held for one
    // session until a set moment. This GET is therefore more than a read.
    const NextQuestion next = HandOut(service.state, session->second, service.now());
    std::string body = "{\"state\":";
    std::string question = "null";
    switch (next.state) {
    case NextState::Ask:
        body += "\"ask\"";
        question = QuestionJson(service, next.line);
        // Empty text is how QuestionJson reports a failure.
        if (question.empty())
            return Error(500, "out of memory");
        break;
    case NextState::Busy:
        body += "\"busy\"";
        break;
    case NextState::Done:
        body += "\"done\"";
        break;
    }
    return Json(body + ",\"question\":" + question +
                ",\"progress\":" + ProgressJson(service.state) + "}");
}

// The part Answer and Undo have in common: a JSON object with a valid session name. All faults
// give the same false, and the caller words the error; `members` keeps the other fields for it.
bool ReadBody(const HttpRequest& request, std::map<std::string, JsonValue>& members,
              std::string& session) {
    if (!ParseJsonObject(request.body, members))
        return false;
    const auto s = members.find("session");
    if (s == members.end() || s->second.kind != JsonValue::Kind::String ||
        !IsSessionName(s->second.text))
        return false;
    session = s->second.text;
    return true;
}

// Once every question has an answer: the result file, and the end of the
// review unless it stays.
void Complete(ReviewService& service) {
    // Runs after every answer and goes on only when the last question is answered and the result
    // is still to be written.
    if (!ReviewDone(service.state) || service.state.resultWritten)
        return;
    std::string error;
    if (service.writeResult && !service.writeResult(ResultFile(service.state), error)) {
        // A result that cannot be written ends the serving, and RunReview says the failure and
        // returns the code. The answers are in the journal, so the next start can write the result
        // from them.
        service.failure = error;
        service.exitCode = 1;
        service.finished = true;
        return;
    }
    service.state.resultWritten = true;
    if (!service.stay)
        service.finished = true;
}

HttpReply Answer(ReviewService& service, const HttpRequest& request) {
    std::map<std::string, JsonValue> members;
    std::string session;
    if (!ReadBody(request, members, session))
        return Error(400, "the body must be a JSON object with session, id and answer");
    int64_t id = 0;
    const auto idField = members.find("id");
    const auto answerField = members.find("answer");
    if (idField == members.end() || answerField == members.end() ||
        answerField->second.kind != JsonValue::Kind::String)
        return Error(400, "the body must be a JSON object with session, id and answer");
    // Any 64-bit number passes, even a negative one; QuestionLine then decides, so an unknown line
    // gives 404 and not 400.
    if (!JsonInteger(idField->second, INT64_MIN, INT64_MAX, id))
        return Error(400, "id must be a whole number");
    const int line = QuestionLine(service.state, id);
    if (line < 0)
        return Error(404, "line " + std::to_string(id) + " is no question");
    const std::string& typed = answerField->second.text;
    std::string result;
    AnswerKind kind = AnswerKind::First;
    switch (CheckAnswer(service.state, line, typed, result, kind)) {
    case AnswerCheck::Answered: {
        // Two tabs can come to answer the same question. The first answer stands, and the reply
        // carries it so that the second tab can show what was kept.
        const StandingAnswer& first = service.state.answers[static_cast<size_t>(line)];
        HttpReply reply = Error(409, "already answered");
        reply.body = "{\"error\":\"already answered\",\"id\":" + std::to_string(id) +
                     ",\"answer\":" + JsonText(first.typed) +
                     ",\"result\":" + JsonText(ShownUtf8(first.result, service.state.encoding)) +
                     "}";
        return reply;
    }
    case AnswerCheck::Unwritable:
        return Error(422, service.state.encoding == TextEncoding::Latin1
                              ? "an answer holds no line end or NUL, and only Latin-1 characters"
                              : "an answer holds no line end or NUL");
    case AnswerCheck::Ok:
        break;
    }
    // The sequence goes on from the last one in the state, and the same number is given to the
    // journal and to KeepAnswer.
    JournalAnswer kept{id, typed, result, session, service.state.lastSequence + 1};
    if (service.journal != nullptr) {
        std::string error;
        // A 503 leaves the question open, so the same answer can be sent again.
        if (!JournalKeepAnswer(*service.journal, kept, error))
            return Error(503, "the answer could not be saved: " + error);
    }
    KeepAnswer(service.state, line, typed, result, kind, session, kept.sequence);
    // Comes after KeepAnswer, as it looks at whether the review is done. The reply says "saved"
    // even if the result file fails here, because the answer itself has been kept.
    Complete(service);
    std::string body =
        "{\"saved\":true,\"id\":" + std::to_string(id) + ",\"answer\":" + JsonText(typed) +
        ",\"result\":" + JsonText(ShownUtf8(result, service.state.encoding)) +
        ",\"line\":" + JsonText(ShownLine(service.state, ResultLine(service.state, line))) +
        ",\"progress\":" + ProgressJson(service.state) +
        ",\"done\":" + (ReviewDone(service.state) ? "true" : "false");
    // The answer that ends the review brings the report along, so the page need not ask for it
    // once the server may be stopping.
    if (ReviewDone(service.state))
        body += ",\"report\":" + ReportJson(MakeReport(service.state));
    return Json(body + "}");
}

HttpReply Undo(ReviewService& service, const HttpRequest& request) {
    std::map<std::string, JsonValue> members;
    std::string session;
    if (!ReadBody(request, members, session))
        return Error(400, "the body must be a JSON object with session");
    // Looks only for an answer of this session, so one tab cannot take back what another has
    // answered.
    const int line = UndoLine(service.state, session);
    if (line < 0)
        return Error(409, "this tab has no answer to take back");
    // Ids are line numbers from 1, while the state counts from 0: index 6 is id 7.
    const int64_t id = line + 1;
    if (service.journal != nullptr) {
        std::string error;
        if (!JournalTakeBack(*service.journal, id, session, error))
            return Error(503, "the undo could not be saved: " + error);
    }
    // Copied before TakeBack, which removes the answer it belongs to; the reply still needs the
    // text.
    const std::string typed = service.state.answers[static_cast<size_t>(line)].typed;
    TakeBack(service.state, line, session, service.now());
    return Json("{\"undone\":{\"id\":" + std::to_string(id) + ",\"answer\":" + JsonText(typed) +
                "},\"progress\":" + ProgressJson(service.state) + "}");
}

// Sends the bytes of the result file unconverted and names their encoding in the content type. It
// also works halfway through a review, and X-Review-Complete then says "no".
HttpReply Result(const ReviewService& service) {
    HttpReply reply;
    reply.contentType = service.state.encoding == TextEncoding::Latin1
                            ? "text/plain; charset=iso-8859-1"
                            : "text/plain; charset=utf-8";
    reply.body = ResultFile(service.state);
    reply.headers.emplace_back("X-Review-Complete", ReviewDone(service.state) ? "yes" : "no");
    return reply;
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& SecurityHeaders() {
    // Scripts and styles may come only from this server's own files, so inline ones in the page
    // would not run. "no-referrer" keeps the token in the first link from being passed on in a
    // Referer header.
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
         "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    };
    return headers;
}

bool HostAccepted(const std::string& host, const ServerAddress& address) {
    std::string name;
    int port = -1;
    if (!SplitHostPort(host, name, port))
        return false;
    // The port may be left out but must be right when given: for port 8080, "localhost" and
    // "localhost:8080" pass and "localhost:81" does not.
    return (port < 0 || port == address.port) && NameAccepted(name, address);
}

bool OriginAccepted(const std::string& origin, const ServerAddress& address) {
    const std::string scheme = "http://";
    // Refuses a missing Origin, the "null" that browsers send for opaque origins, and https.
    if (Lower(origin.substr(0, scheme.size())) != scheme)
        return false;
    std::string name;
    int port = -1;
    if (!SplitHostPort(origin.substr(scheme.size()), name, port))
        return false;
    // A browser leaves out only the scheme's own port.
    const int effective = port < 0 ? 80 : port;
    return effective == address.port && NameAccepted(name, address);
}

int CheckRequest(const HttpRequest& request, const ServerAddress& address) {
    // The host comes before the token, so a request under a foreign name gets 421 even with the
    // right token.
    if (!HostAccepted(request.host, address))
        return 421;
    // Kept apart from the cookie because a browser adds cookies by itself, whereas a page of
    // another site cannot set this header unasked. A POST with the header therefore needs no
    // Origin check, and one with only the cookie does.
    const bool headerToken = SameSecret(request.token, address.token);
    bool token = headerToken || SameSecret(CookieToken(request.cookie), address.token);
    // The token in the address is for opening the link; a POST has to bring it in the header or
    // the cookie.
    if (!token && request.method == "GET") {
        const Target target = ParseTarget(request.target);
        const auto given = target.query.find("token");
        token = given != target.query.end() && SameSecret(given->second, address.token);
    }
    if (!token)
        return 403;
    if (request.method == "POST") {
        if (!headerToken && !OriginAccepted(request.origin, address))
            return 403;
        // Parameters are cut off, so "application/json; charset=utf-8" passes. A plain HTML form
        // cannot send this type.
        const std::string type =
            Lower(request.contentType.substr(0, request.contentType.find(';')));
        std::string trimmed = type;
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
            trimmed.pop_back();
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
            trimmed.erase(0, 1);
        if (!request.hasContentType || trimmed != "application/json")
            return 415;
    }
    return 0;
}

bool MakeToken(std::string& token) {
    unsigned char bytes[18]; // 144 bits: 24 characters, no padding
    size_t got = 0;
#if defined(__linux__)
    // getrandom may give fewer bytes than asked for, so the loop goes on until the array is full.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
#else
    std::FILE* random = std::fopen("/dev/urandom", "rb");
    if (random == nullptr)
        return false;
    got = std::fread(bytes, 1, sizeof bytes, random);
    std::fclose(random);
    if (got != sizeof bytes)
        return false;
#endif
    // These 64 characters need no escaping in a URL or a cookie. A "+" would not do, as
    // PercentDecoded turns it into a space.
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    token.clear();
    for (size_t i = 0; i < sizeof bytes; i += 3) {
        // Three bytes make 24 bits, read as four groups of 6 from the top: the bytes 0, 0, 1 give
        // "AAAB". The array's size must stay a multiple of 3, or this would read past its end.
        const uint32_t group = static_cast<uint32_t>(bytes[i]) << 16 |
                               static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            token += alphabet[(group >> shift) & 63];
    }
    return true;
}

const std::string& QuestionJson(ReviewService& service, int line) {
    // A reference to the line's slot, so a question is built once and later calls return the kept
    // text.
    std::string& made = service.questions[static_cast<size_t>(line)];
    if (!made.empty())
        return made;
    const ReviewLine& l = service.state.lines[static_cast<size_t>(line)];
    const TextEncoding encoding = service.state.encoding;
    std::string out = "{\"id\":" + std::to_string(line + 1) +
                      ",\"line\":" + std::to_string(line + 1) +
                      ",\"query\":" + JsonText(ShownUtf8(l.query, encoding)) +
                      ",\"certainty\":" + std::to_string(l.certainty) + ",\"candidates\":[";
    for (size_t k = 0; k < l.names.size(); ++k) {
        KestrelExplanation e{};
        // The library counts positions from 0 and the page from 1, hence the + 1 further down. On
        // failure the slot is still empty, so the next call tries again.
        if (KestrelExplain(service.list, l.query.c_str(), l.positions[k], &e) != KestrelStatusOk)
            return made; // empty: out of memory
        out += k > 0 ? ",{" : "{";
        out += "\"rank\":" + std::to_string(k + 1) +
               ",\"position\":" + std::to_string(l.positions[k] + 1) +
               ",\"name\":" + JsonText(ShownUtf8(l.names[k], encoding)) + ",\"explain\":";
        AppendExplanationObject(out, e);
        out +=
            ",\"explain_text\":" + JsonText(ShownUtf8(ExplanationText(service.list, e), encoding)) +
            "}";
    }
    // Stored only when complete, so no half-built question is ever kept.
    made = out + "]}";
    return made;
}

// Builds the text of the next free question before it is asked for, at most one per call. True
// when it took one on, false when the next one is ready or none is free, so a caller can tell when
// there is no more to do.
bool PrepareAhead(ReviewService& service) {
    const ReviewState& s = service.state;
    const double now = service.now();
    for (size_t i = 0; i < s.lines.size(); ++i) {
        if (!s.lines[i].asked || s.answers[i].present)
            continue;
        // Held by a session for now; once the time has passed, the question counts as free again.
        if (!s.holder[i].empty() && s.holdUntil[i] > now)
            continue;
        if (!service.questions[i].empty())
            return false; // the next one is ready
        QuestionJson(service, static_cast<int>(i));
        return true;
    }
    return false;
}

HttpReply HandleRequest(ReviewService& service, const HttpRequest& request) {
    if (const int refused = CheckRequest(request, service.address); refused != 0) {
        switch (refused) {
        case 421:
            return Error(421, "this server is not reached by that name");
        case 415:
            return Error(415, "the body must be application/json");
        default:
            return Error(403, "refused: the review's token is missing or wrong, or a POST came "
                              "from another page");
        }
    }
    const Target target = ParseTarget(request.target);
    const std::string& path = target.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    // HTTP wants the allowed method named in an Allow header with a 405.
    const auto wrongMethod = [](const char* allowed) {
        HttpReply reply = Error(405, std::string("only ") + allowed);
        reply.headers.emplace_back("Allow", allowed);
        return reply;
    };
    // Moves the token from the address into a cookie and sends the browser on to "/", so the
    // page's own address no longer shows it. A request let in by its cookie gets here too,
    // whatever token its address holds, so the cookie is set from the service's token and not from
    // the query.
    if (path == "/" && get && target.query.count("token")) {
        HttpReply reply;
        reply.status = 303;
        reply.contentType = "text/plain; charset=utf-8";
        reply.headers.emplace_back("Location", "/");
        reply.headers.emplace_back("Set-Cookie", std::string(CookieName) + "=" +
                                                     service.address.token +
                                                     "; Path=/; HttpOnly; SameSite=Strict");
        return reply;
    }
    // The page's files are looked up before the API paths, by exact path.
    for (size_t i = 0; i < ReviewPageFilesCount; ++i) {
        const PageFile& file = ReviewPageFiles[i];
        if (path != file.path)
            continue;
        if (!get)
            return wrongMethod("GET");
        HttpReply reply;
        reply.contentType = file.contentType;
        // Copied by size, so a zero byte in a file does not cut it short.
        reply.body.assign(reinterpret_cast<const char*>(file.bytes), file.size);
        return reply;
    }
    if (path == "/api/next")
        return get ? Next(service, target) : wrongMethod("GET");
    if (path == "/api/answer")
        return post ? Answer(service, request) : wrongMethod("POST");
    if (path == "/api/undo")
        return post ? Undo(service, request) : wrongMethod("POST");
    if (path == "/api/progress")
        return get ? Json(ProgressJson(service.state)) : wrongMethod("GET");
    if (path == "/api/report")
        return get ? Json(ReportJson(MakeReport(service.state))) : wrongMethod("GET");
    if (path == "/result")
        return get ? Result(service) : wrongMethod("GET");
    // Reached only with a valid token; without one, an unknown path gets the same 403 as a known
    // one.
    return Error(404, "no such page");
}
