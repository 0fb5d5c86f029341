// The review's HTTP server on Boost.Beast.
#include "reviewserver.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// A request's header and body are small: the page sends a line of text.
constexpr size_t BodyLimit = 64 * 1024;
constexpr size_t HeaderLimit = 16 * 1024;
// A connection with no request this long is closed.
constexpr auto IdleLimit = std::chrono::seconds(120);

} // namespace

// The acceptor is built on io, so io has to be declared first: members are made in this order and
// destroyed in reverse.
struct ReviewServerParts {
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    // Null until ServeReview sets it; the handlers dereference it without a check, so it must be
    // set before io runs.
    ReviewService* service = nullptr;
};

namespace {

void Accept(ReviewServerParts& parts);

// One client's connection, alternating between one read and one write. Each pending operation's
// handler holds a shared_ptr to the object, so it lives while an operation is pending and goes
// when a handler returns without starting another. It must be made with make_shared, or
// shared_from_this would throw.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, ReviewServerParts& parts)
        : stream_(std::move(socket)), parts_(parts) {}

    void Read() {
        // A Beast parser takes a single message, so each request gets a new one. The buffer is
        // kept, as it may already hold the first bytes of the next request.
        parser_.emplace();
        parser_->body_limit(BodyLimit);
        parser_->header_limit(HeaderLimit);
        // The limit is set anew for each request; when it runs out, the read ends with an error
        // and OnRead closes the connection.
        stream_.expires_after(IdleLimit);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, size_t) { self->OnRead(error); });
    }

  private:
    void OnRead(beast::error_code error) {
        // The rest of an oversized request is still unread and would be taken for the next one, so
        // the connection is not kept after this reply.
        if (error == http::error::body_limit || error == http::error::header_limit) {
            Reply(Refusal(413, "{\"error\":\"the request is too large\"}"), false);
            return;
        }
        // Also reached when the client simply closes the connection between requests.
        if (error) {
            Close();
            return;
        }
        // This refers into parser_, so it holds only until Read makes the next parser.
        const http::request<http::string_body>& request = parser_->get();
        HttpRequest facts;
        facts.method = std::string(request.method_string());
        facts.target = std::string(request.target());
        facts.host = std::string(request[http::field::host]);
        facts.cookie = std::string(request[http::field::cookie]);
        facts.token = std::string(request["X-Review-Token"]);
        facts.origin = std::string(request[http::field::origin]);
        // A missing field reads as an empty string, so only this flag tells an absent Content-Type
        // from an empty one.
        facts.hasContentType = request.find(http::field::content_type) != request.end();
        facts.contentType = std::string(request[http::field::content_type]);
        facts.body = request.body();
        const HttpReply reply = HandleRequest(*parts_.service, facts);
        Reply(reply, request.keep_alive());
    }

    static HttpReply Refusal(int status, std::string body) {
        HttpReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }

    // The response is a member because async_write returns at once and goes on reading it until
    // OnWrite is called.
    void Reply(const HttpReply& reply, bool keepAlive) {
        // Drops the fields of the previous reply, which would otherwise be sent again on a kept
        // connection.
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(reply.status));
        response_.set(http::field::server, "kestrel review");
        response_.set(http::field::content_type, reply.contentType);
        for (const auto& [name, value] : SecurityHeaders())
            response_.set(name, value);
        // As set replaces a field of the same name, the reply's own headers win over the security
        // headers.
        for (const auto& [name, value] : reply.headers)
            response_.set(name, value);
        response_.body() = reply.body;
        // HandleRequest may just have finished the review; its last reply then tells the client
        // that the connection closes.
        response_.keep_alive(keepAlive && !parts_.service->finished);
        // Works out Content-Length from the body, so it must come after the body is set.
        response_.prepare_payload();
        http::async_write(
            stream_, response_,
            [self = shared_from_this()](beast::error_code error, size_t) { self->OnWrite(error); });
    }

    void OnWrite(beast::error_code error) {
        if (parts_.service->finished) {
            // The last answer's reply is out: the review is over.
            Close();
            // Makes io.run() in ServeReview return, even if the write failed or other connections
            // are still open.
            parts_.io.stop();
            return;
        }
        // While nobody asks, the next open question's explanations are made.
        net::post(parts_.io, [&parts = parts_] {
            if (!parts.service->finished)
                PrepareAhead(*parts.service);
        });
        if (error || !response_.keep_alive()) {
            Close();
            return;
        }
        Read();
    }

    void Close() {
        // Errors are dropped, as the client may already have gone.
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    ReviewServerParts& parts_;
};

// Each accept starts the next, so one is pending while the acceptor is open; this also keeps
// io.run() from running out of work. A failed accept only loses that one connection.
void Accept(ReviewServerParts& parts) {
    parts.acceptor.async_accept([&parts](beast::error_code error, tcp::socket socket) {
        if (!error)
            std::make_shared<Connection>(std::move(socket), parts)->Read();
        if (parts.acceptor.is_open())
            Accept(parts);
    });
}

} // namespace

ReviewServer::ReviewServer() : parts(std::make_unique<ReviewServerParts>()) {}
// Defined here, where ReviewServerParts is complete, as unique_ptr needs that to delete it.
ReviewServer::~ReviewServer() = default;

bool ParseBindAddress(const std::string& text, bool& loopback, bool& wildcard, bool& v6) {
    if (text == "localhost") {
        loopback = true;
        wildcard = false;
        v6 = false;
        return true;
    }
    beast::error_code error;
    const net::ip::address address = net::ip::make_address(text, error);
    if (error)
        return false;
    loopback = address.is_loopback();
    wildcard = address.is_unspecified();
    v6 = address.is_v6();
    return true;
}

bool ListenForReview(ReviewServer& server, const std::string& text, int port,
                     std::string& message) {
    beast::error_code error;
    const net::ip::address address = text == "localhost" ? net::ip::make_address("127.0.0.1")
                                                         : net::ip::make_address(text, error);
    if (error) {
        message = text + ": not an IP address";
        return false;
    }
    tcp::acceptor& acceptor = server.parts->acceptor;
    // The port must already lie in 0 to 65535, as the cast keeps only the low 16 bits: 65536 would
    // become 0, any free port.
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    // Reads the error left by the step that just failed, so it must be called before another step
    // overwrites it. Closing the acceptor lets a later call open it again, perhaps with another
    // port.
    const auto fail = [&](const std::string& what) {
        if (error == net::error::address_in_use)
            message = "port " + std::to_string(port) + " is busy";
        else
            message = what + ": " + error.message();
        beast::error_code ignored;
        acceptor.close(ignored);
        return false;
    };
    acceptor.open(endpoint.protocol(), error);
    if (error)
        return fail("cannot listen on " + text);
    if (address.is_v6())
        acceptor.set_option(net::ip::v6_only(true), error);
    // A port of an earlier run's closed connections may be taken again.
    acceptor.set_option(net::socket_base::reuse_address(true), error);
    acceptor.bind(endpoint, error);
    if (error)
        return fail("cannot listen on " + text + " port " + std::to_string(port));
    acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error)
        return fail("cannot listen on " + text + " port " + std::to_string(port));
    // Asked of the socket, since for port 0 the system has chosen the number.
    server.port = acceptor.local_endpoint().port();
    return true;
}

// Needs a successful ListenForReview first, and blocks until OnWrite stops io. The service is kept
// by pointer and must outlive the call.
void ServeReview(ReviewServer& server, ReviewService& service) {
    ReviewServerParts& parts = *server.parts;
    parts.service = &service;
    Accept(parts);
    parts.io.run();
    beast::error_code ignored;
    parts.acceptor.close(ignored);
}
