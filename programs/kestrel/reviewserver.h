// The network side of kestrel review: a listening socket and the HTTP/1.1
// connections on it, read and written by Boost.Beast on one thread, each
// request handed whole to HandleRequest (reviewhttp.h).  One thread keeps
// the answers in order without locks; a commit's wait for the disk is the
// only time a request waits for another.
#pragma once

#include <memory>
#include <string>

#include "reviewhttp.h"

struct ReviewServerParts;

struct ReviewServer {
    std::unique_ptr<ReviewServerParts> parts;
    int port = 0; // the port bound
    ReviewServer();
    ~ReviewServer();
};

// Parses an address for --bind: an IP literal, or localhost (taken as
// 127.0.0.1).  False when it is neither.
bool ParseBindAddress(const std::string& text, bool& loopback, bool& wildcard, bool& v6);

// Binds and listens on `address`:`port` (0: any free port); false with
// `message` when it cannot (a busy port named as such).
bool ListenForReview(ReviewServer& server, const std::string& address, int port,
                     std::string& message);

// Serves until the service is finished.
void ServeReview(ReviewServer& server, ReviewService& service);
