#include "socket/wss_client.h"

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace zz::socket {

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// How long a write may take before the connection counts as broken, and how long closing
// may keep the thread (the close frame is out within a few ms on a live connection).
constexpr std::chrono::milliseconds kWriteLimit{10000};
constexpr std::chrono::milliseconds kCloseLimit{100};

// Runs handlers of `ioc` on this thread until `done()` or `deadline`. False when the deadline
// came first or nothing was left to run.
template <class Done>
bool drive(net::io_context& ioc, Done done, Clock::time_point deadline) {
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    if (ioc.stopped()) ioc.restart();
    if (ioc.run_one_until(deadline) == 0 && ioc.stopped() && !done() && Clock::now() < deadline) {
      return false;  // no work left that could ever finish the operation
    }
  }
  return true;
}

std::unique_ptr<ssl::context> make_tls_context(const std::string& extra_ca_file) {
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  beast::error_code ec;
  ctx->set_default_verify_paths(ec);
  if (!extra_ca_file.empty()) ctx->load_verify_file(extra_ca_file, ec);  // unreadable: system roots only
  ctx->set_verify_mode(ssl::verify_peer);
  return ctx;
}

bool is_ip_literal(const std::string& host) {
  beast::error_code ec;
  net::ip::make_address(host, ec);
  return !ec;
}

class BeastConnection final : public WssConnection {
 public:
  BeastConnection(std::shared_ptr<net::io_context> ioc, std::unique_ptr<ssl::context> ctx,
                  std::unique_ptr<Stream> ws)
      : ioc_(std::move(ioc)), ctx_(std::move(ctx)), ws_(std::move(ws)), timer_(*ioc_) {}

  ~BeastConnection() override {
    // Abort whatever is pending and let the handlers run while everything they touch exists.
    timer_.cancel();
    beast::error_code ec;
    beast::get_lowest_layer(*ws_).socket().close(ec);
    ioc_->restart();
    while (ioc_->poll() > 0) {
    }
    ws_.reset();
  }

  std::optional<std::string> send_text(std::string_view text) override {
    if (broken_) return std::string("the connection is closed");
    write_done_ = false;
    ws_->text(true);
    ws_->async_write(net::buffer(text.data(), text.size()), [this](beast::error_code ec, std::size_t) {
      write_ec_ = ec;
      write_done_ = true;
    });
    if (!drive(*ioc_, [this] { return write_done_; }, Clock::now() + kWriteLimit)) {
      abort_all();
      return std::string("write timed out");
    }
    if (write_ec_) {
      broken_ = true;
      return write_ec_.message();
    }
    return std::nullopt;
  }

  void start_close() override {
    if (broken_ || closing_) return;
    closing_ = true;
    close_done_ = false;
    ws_->async_close(websocket::close_reason{}, [this](beast::error_code) { close_done_ = true; });
    // Long enough for the close frame to leave; the answer is not waited for beyond that.
    drive(*ioc_, [this] { return close_done_; }, Clock::now() + kCloseLimit);
  }

  ReadResult read_until(Clock::time_point deadline) override {
    ReadResult r;
    if (broken_) {
      r.kind = ReadKind::Failed;
      r.text = "the connection is closed";
      return r;
    }
    if (!read_pending_ && !read_done_) start_read();
    if (!read_done_) {
      // One timer for the deadline and no time limit on the wait itself: the thread sleeps
      // until the read, the timer or a waker's posted handler completes. A completed timer
      // of an earlier call may still run here; its round tells it apart.
      const std::uint64_t round = ++timer_round_;
      timer_fired_ = false;
      timer_.expires_at(deadline);
      timer_.async_wait([this, round](beast::error_code ec) {
        if (!ec && round == timer_round_) timer_fired_ = true;
      });
      while (!read_done_ && !timer_fired_) {
        if (woken_->exchange(false)) break;
        if (ioc_->stopped()) ioc_->restart();
        ioc_->run_one();
      }
      timer_.cancel();
      if (!read_done_) return r;  // Idle
    }
    read_done_ = false;
    if (!read_ec_) {
      r.kind = ws_->got_text() ? ReadKind::Text : ReadKind::Ignored;
      r.text = beast::buffers_to_string(buffer_.data());
      buffer_.consume(buffer_.size());
      return r;
    }
    broken_ = true;
    if (read_ec_ == websocket::error::closed) {
      r.kind = ReadKind::Closed;
    } else {
      r.kind = ReadKind::Failed;
      r.text = read_ec_.message();
    }
    return r;
  }

  std::function<void()> waker() const override {
    return [ioc = ioc_, woken = woken_] {
      woken->store(true);
      net::post(*ioc, [] {});
    };
  }

 private:
  void start_read() {
    read_pending_ = true;
    ws_->async_read(buffer_, [this](beast::error_code ec, std::size_t) {
      read_ec_ = ec;
      read_pending_ = false;
      read_done_ = true;
    });
  }

  void abort_all() {
    broken_ = true;
    beast::error_code ec;
    beast::get_lowest_layer(*ws_).socket().close(ec);
  }

  std::shared_ptr<net::io_context> ioc_;
  std::unique_ptr<ssl::context> ctx_;
  std::unique_ptr<Stream> ws_;
  net::steady_timer timer_;
  std::uint64_t timer_round_ = 0;
  bool timer_fired_ = false;
  std::shared_ptr<std::atomic<bool>> woken_ = std::make_shared<std::atomic<bool>>(false);
  beast::flat_buffer buffer_;
  bool read_pending_ = false;
  bool read_done_ = false;
  beast::error_code read_ec_;
  bool write_done_ = false;
  beast::error_code write_ec_;
  bool close_done_ = false;
  bool closing_ = false;
  bool broken_ = false;
};

struct HopResult {
  std::unique_ptr<WssConnection> connection;
  std::optional<std::string> redirect;  // the Location of a 3xx answer
  std::string error;
};

// One connection attempt to one address, without following redirects.
HopResult connect_once(const WssAddress& address, const WssClientOptions& options) {
  HopResult out;
  auto ioc = std::make_shared<net::io_context>(1);
  auto ctx = make_tls_context(options.extra_ca_file);
  auto ws = std::make_unique<Stream>(*ioc, *ctx);
  auto& lowest = beast::get_lowest_layer(*ws);
  beast::error_code ec;
  bool done = false;
  // Every step is bounded by the stream's own expiry; the extra second only guards `drive`.
  auto guard = [&] { return Clock::now() + options.step_timeout + std::chrono::seconds(1); };
  auto fail = [&](std::string text) {
    beast::error_code ignored;
    lowest.socket().close(ignored);
    ioc->restart();
    while (ioc->poll() > 0) {
    }
    out.error = std::move(text);
    return std::move(out);
  };

  tcp::resolver resolver(*ioc);
  auto endpoints = resolver.resolve(address.host, address.port, ec);
  if (ec) return fail(ec.message());

  lowest.expires_after(options.step_timeout);
  lowest.async_connect(endpoints, [&](beast::error_code e, const tcp::endpoint&) {
    ec = e;
    done = true;
  });
  if (!drive(*ioc, [&] { return done; }, guard())) return fail("connect timed out");
  if (ec) return fail(ec.message());
  // Small packets (pongs, emits) go out at once instead of waiting for the peer's delayed ACK.
  lowest.socket().set_option(tcp::no_delay(true), ec);

  auto& tls = ws->next_layer();
  if (!is_ip_literal(address.host)) {
    SSL_set_tlsext_host_name(tls.native_handle(), address.host.c_str());
  }
  tls.set_verify_mode(ssl::verify_peer);
  tls.set_verify_callback(ssl::host_name_verification(address.host));
  done = false;
  lowest.expires_after(options.step_timeout);
  tls.async_handshake(ssl::stream_base::client, [&](beast::error_code e) {
    ec = e;
    done = true;
  });
  if (!drive(*ioc, [&] { return done; }, guard())) return fail("TLS handshake timed out");
  if (ec) return fail(ec.message());

  // From here the WebSocket layer keeps its own time-outs; the stream itself never expires.
  lowest.expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = options.step_timeout;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws->set_option(timeouts);
  std::string agent = options.user_agent;
  ws->set_option(websocket::stream_base::decorator([agent](websocket::request_type& req) {
    req.set(http::field::user_agent, agent);
  }));

  websocket::response_type res;
  done = false;
  ws->async_handshake(res, address.authority, address.target, [&](beast::error_code e) {
    ec = e;
    done = true;
  });
  if (!drive(*ioc, [&] { return done; }, guard())) return fail("WebSocket handshake timed out");
  if (ec == websocket::error::upgrade_declined) {
    unsigned status = res.result_int();
    if (status >= 300 && status < 400) {
      auto location = res.find(http::field::location);
      if (location == res.end() || location->value().empty()) {
        return fail("redirect (HTTP " + std::to_string(status) + ") without Location");
      }
      out.redirect = std::string(location->value());
      return fail({});
    }
    return fail("WebSocket upgrade declined (HTTP " + std::to_string(status) + ")");
  }
  if (ec) return fail(ec.message());

  out.connection = std::make_unique<BeastConnection>(std::move(ioc), std::move(ctx), std::move(ws));
  return out;
}

}  // namespace

WssConnectResult wss_connect(const WssAddress& address, const WssClientOptions& options) {
  WssConnectResult result;
  WssAddress current = address;
  for (int redirects = 0;; ++redirects) {
    HopResult hop = connect_once(current, options);
    if (hop.connection) {
      result.connection = std::move(hop.connection);
      return result;
    }
    if (!hop.redirect) {
      result.error = std::move(hop.error);
      return result;
    }
    if (redirects >= options.max_redirects) {
      result.error = "too many redirects (more than " + std::to_string(options.max_redirects) + ")";
      return result;
    }
    std::string error;
    auto next = follow_handshake_redirect(current, *hop.redirect, error);
    if (!next) {
      result.error = std::move(error);
      return result;
    }
    current = std::move(*next);
  }
}

}  // namespace zz::socket
