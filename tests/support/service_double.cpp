/*
 * Runs a Node script as a child process that plays the service, and sends single HTTPS requests to
 * such a double. start() forks the child with its input and output on pipes and waits for the
 * ready line, which tells the port and the CA file. The object then owns the process and the write
 * end of its input, and stop(), also called by the destructor, gives up both. request_to_double
 * uses only its arguments, not the object.
 */
#include "support/service_double.h"

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include "support/test_paths.h"

namespace zz::test {

namespace {

size_t collect_body(char* data, size_t size, size_t n, void* user) {
  // Curl takes any return value other than the number of bytes offered as an error and aborts the
  // transfer.
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

}  // namespace

std::unique_ptr<ServiceDouble> ServiceDouble::start(const std::vector<std::string>& extra_args) {
  int out_pipe[2];
  int in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) return nullptr;
  std::string script = zz::test::source_dir() + "/tests/service/server.js";
  std::vector<std::string> args = {"node", script, "--port", "0", "--exit-with-stdin", "yes"};
  // The doubles of a test run share one certificate: making one costs more processor time
  // than starting the double does.
  if (std::find(extra_args.begin(), extra_args.end(), "--cert-dir") == extra_args.end()) {
    args.insert(args.end(), {"--cert-cache", zz::test::test_output_dir() + "/service-double-certs"});
  }
  args.insert(args.end(), extra_args.begin(), extra_args.end());

  pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(in_pipe[0], STDIN_FILENO);
    close(out_pipe[0]);
    close(out_pipe[1]);
    // If the child kept the write end of its own input, that input would never reach end of file.
    close(in_pipe[0]);
    close(in_pipe[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("node", argv.data());
    // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // With this copy open, read() below would not see end of file when the child dies early.
  close(out_pipe[1]);
  close(in_pipe[0]);

  // From here the object owns the child, so an early return stops it too.
  std::unique_ptr<ServiceDouble> d(new ServiceDouble());
  d->pid_ = pid;
  d->stdin_fd_ = in_pipe[1];

  std::string out;
  const std::regex ready(R"(ZZ_SERVICE_READY port=(\d+) ca=(\S+))");
  // Node reads some hundred modules before it listens: a few seconds, more than 30 when the
  // test runs niced beside a busy machine's other work. The wait ends at the ready line.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::smatch m;
  while (!std::regex_search(out, m, ready)) {
    // Recomputed each round, so output arriving in pieces does not extend the total wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out_pipe[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[512];
    ssize_t n = read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  if (m.empty()) {
    std::fprintf(stderr, "service double did not start: %s\n", out.c_str());
    return nullptr;  // the destructor stops the child
  }
  d->port_ = std::stoi(m[1].str());
  d->ca_file_ = m[2].str();
  return d;
}

ServiceDouble::~ServiceDouble() { stop(); }

void ServiceDouble::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // 100 tries 20 ms apart give the child about two seconds to end by itself.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(20 * 1000);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // May block: SIGKILL cannot be caught, and the wait reaps the process. Setting pid_ to -1
      // then makes a second stop() harmless.
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  if (stdin_fd_ >= 0) {
    close(stdin_fd_);
    stdin_fd_ = -1;
  }
}

DoubleReply request_to_double(const std::string& host, const std::string& ca_file, const std::string& method,
                              const std::string& path, const nlohmann::json& body, const std::string& bearer) {
  DoubleReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.error = "curl_easy_init failed";
    return reply;
  }
  std::string url = "https://" + host + path;
  std::string text;
  std::string payload = body.is_null() ? std::string() : body.dump();
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: application/json");
  if (!body.is_null()) headers = curl_slist_append(headers, "Content-Type: application/json");
  if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Set explicitly because a body alone would turn the request into a POST.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
  if (!body.is_null()) {
    // Curl does not copy these bytes, so payload must live until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  // Only transport failures count as errors: a 404 reply fills status and leaves error empty.
  if (rc != CURLE_OK) {
    reply.error = curl_easy_strerror(rc);
  } else {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // Parsing without exceptions: an empty or non-JSON reply is discarded and becomes a null body.
    reply.body = nlohmann::json::parse(text, nullptr, false);
    if (reply.body.is_discarded()) reply.body = nullptr;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace zz::test
