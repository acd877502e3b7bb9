#pragma once

// A blocking secure WebSocket client for the socket thread. Everything Beast-specific stays in
// wss_client.cpp: that one file takes long to compile, and nothing else needs to see it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "socket/wss_address.h"

namespace zz::socket {

// What the packet handler needs of a connection: send one text message, start closing.
class TextLink {
 public:
  virtual ~TextLink() = default;
  // Sends one text message; returns the error text when it failed.
  virtual std::optional<std::string> send_text(std::string_view text) = 0;
  // Starts the closing handshake (no status code); failures are ignored.
  virtual void start_close() = 0;
};

struct WssClientOptions {
  std::string user_agent;
  // PEM file with roots trusted in addition to the system's (empty: system roots only).
  std::string extra_ca_file;
  int max_redirects = 3;
  // Bound of each connect step (TCP, TLS, WebSocket handshake).
  std::chrono::milliseconds step_timeout{20000};
};

class WssConnection : public TextLink {
 public:
  enum class ReadKind {
    Text,     // a text message, in `text`
    Ignored,  // a binary message
    Closed,   // the peer's close frame
    Idle,     // nothing within the wait, or a waker cut the wait short
    Failed,   // any other error; `text` holds its description
  };
  struct ReadResult {
    ReadKind kind = ReadKind::Idle;
    std::string text;
  };

  // Waits until `deadline` for the next message, without waking in between. A wait that
  // ends without one leaves the stream intact: the read stays pending and the next call
  // picks it up.
  virtual ReadResult read_until(std::chrono::steady_clock::time_point deadline) = 0;

  // A callable, safe to run from any thread and after the connection is gone, that makes a
  // running or the next read() return Idle at once.
  virtual std::function<void()> waker() const = 0;
};

struct WssConnectResult {
  std::unique_ptr<WssConnection> connection;  // null on failure
  std::string error;
};

// Resolves, connects over TCP, verifies the server's certificate against the trusted roots and
// its name, sends the handshake with the User-Agent header and follows up to
// `max_redirects` 3xx answers that stay on the same host (see follow_handshake_redirect).
WssConnectResult wss_connect(const WssAddress& address, const WssClientOptions& options);

}  // namespace zz::socket
