// The HTTP rules and routes of kestrel review, apart from the network: a
// request as the server read it goes in, the reply to send comes out, so
// that every rule can be tested without a socket.
//
// Each request, in this order: its Host must name this server (else 421,
// against DNS rebinding); it must carry the token, as the cookie
// kestrel_review, the header X-Review-Token or, on a GET, ?token= (else
// 403); a POST must also carry the header or an Origin that is this
// server's own (else 403, even with the cookie) and Content-Type
// application/json (else 415).  Every reply carries the security headers
// (SecurityHeaders).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel.h"
#include "reviewjournal.h"
#include "reviewquestions.h"

struct HttpRequest {
    std::string method;
    std::string target; // path and query, as sent
    std::string host;   // the Host header
    std::string cookie;
    std::string token; // X-Review-Token
    std::string origin;
    std::string contentType;
    bool hasContentType = false;
    std::string body;
};

struct HttpReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // beside the security headers
};

// Where the server is reached.
struct ServerAddress {
    std::string bind;               // as given: an IP literal or localhost
    bool wildcard = false;          // 0.0.0.0 or ::
    std::vector<std::string> hosts; // --host
    int port = 0;                   // the port served
    std::string token;
};

// The headers every reply carries.
const std::vector<std::pair<std::string, std::string>>& SecurityHeaders();

// True when a Host header (name, or name:port, or [v6]:port) names this
// server: one of its names, its port absent or the port served.
bool HostAccepted(const std::string& host, const ServerAddress& address);

// True when an Origin header is this server's own: http://, a name of it,
// the port served.
bool OriginAccepted(const std::string& origin, const ServerAddress& address);

// 0 when the request passes the checks above, else the status refusing it.
int CheckRequest(const HttpRequest& request, const ServerAddress& address);

// A new token: 128 random bits from the system, as 22 characters of
// [A-Za-z0-9_-]; false when the system gives no random bytes.
bool MakeToken(std::string& token);

// What the routes work on.
struct ReviewService {
    ReviewState state;
    Journal* journal = nullptr; // null: answers are not kept (tests)
    KestrelList* list = nullptr;
    ServerAddress address;
    bool stay = false;
    // Writes the result file once every question has an answer; false with
    // the reason.
    std::function<bool(const std::string& bytes, std::string& error)> writeResult;
    std::function<double()> now;        // seconds, steadily rising
    std::vector<std::string> questions; // each question's JSON, made when first needed
    bool finished = false;              // the review is over: the server stops after this reply
    int exitCode = 0;                   // for a review that ended on a failure
    std::string failure;                // its message
};

// The JSON of question `line`, its candidates' explanations made on first
// use; empty when they cannot be made (out of memory).
const std::string& QuestionJson(ReviewService& service, int line);

// Makes ahead the explanations of the next open question nobody holds, so
// that the next tab gets it at once.  False when there was none to make.
bool PrepareAhead(ReviewService& service);

// Answers a request that the server read whole.
HttpReply HandleRequest(ReviewService& service, const HttpRequest& request);

// The page's files, embedded in the program (reviewpage.cpp, made by the
// build from programs/kestrel/review/).
struct PageFile {
    const char* path; // "/", "/review.js", ...
    const char* contentType;
    const unsigned char* bytes;
    size_t size;
};
extern const PageFile ReviewPageFiles[];
extern const size_t ReviewPageFilesCount;
